// The digest that names a received message, whichever copy of it is at hand.
//
// An autoresponder must never answer a message twice, also when the message comes back as
// another file: a copy that a hand-on gave to another inbox folder, a copy in a folder of
// another server name, the same message downloaded again. All of them hold the message as
// the server gave it, behind lines of the program's own at the very top: the UID line and
// the number line that the download writes (DownloadPrefix.h) and the answer-by line that
// a hand-on writes (AnswerBy.h). The copies differ in those lines alone (a hand-on
// rewrites the answer-by line and marks the UID line), so the digest leaves them out and
// takes every byte after them: one message, one digest.
//
// The lines left out are those at the top whose field name (compared without regard to
// ASCII case, followed right away by ':') is one of the three, in any order and any
// number, each ended by CR LF or LF (or by the end of the file); the first line that is
// not one of them begins the digested text. The same field further down is the sender's
// and stays in the text. A sender who puts such a field at the very top of a message
// makes that message's digest equal only to that of a message with the same bytes after
// it: no other sender's message can be made to look answered that way.
//
// The digest is BLAKE2b with a 16-byte output (libsodium's crypto_generichash).
#pragma once

class CMimeHeader;

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

using MessageDigest = std::array<unsigned char, 16>;

// A hash of a digest for unordered containers: its first bytes, spread evenly already.
struct MessageDigestHash {
  size_t operator()(const MessageDigest& digest) const noexcept;
};

// The digest of text handed over in pieces of any size, as a file is read: the same
// digest as DigestOfDownloadedText of the whole text, however the pieces are cut.
class CDownloadedDigest {
 public:
  CDownloadedDigest();
  ~CDownloadedDigest();
  CDownloadedDigest(const CDownloadedDigest&) = delete;
  CDownloadedDigest& operator=(const CDownloadedDigest&) = delete;

  void Add(std::string_view bytes);
  // The digest of everything added; the object is spent afterwards.
  MessageDigest Finish();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

MessageDigest DigestOfDownloadedText(std::string_view fileText);

// The digest of the file, read once in pieces. False with the last-error text set when
// it cannot be read.
bool DigestOfDownloadedFile(const std::string& path, MessageDigest& digest);

// The digest of a message's header block alone, as its fields read: each name without
// regard to ASCII case, each value unfolded and trimmed, the program's own fields at the
// top left out. A copy of the message and the header block a server gives alone (TOP) have
// the same one. A message handled as too large is known by its header block only: this is
// the digest that its too-large reply is recorded by, and that every answer is recorded by
// too, so that neither kind of answer follows the other to one message. It is never equal
// to a digest of a whole text.
// Only a header block with a Message-ID names one message: two messages can share every
// other field (a mailer's reports without one, say), and must not pass for one. False,
// digest unchanged, for a block without one.
bool HeaderBlockDigest(const CMimeHeader& header, MessageDigest& digest);

// 32 lower-case hexadecimal digits, and back: DigestFromHex takes exactly 32 digits of
// either case and answers false (digest unchanged) for anything else.
std::string DigestToHex(const MessageDigest& digest);
bool DigestFromHex(std::string_view hex, MessageDigest& digest);
