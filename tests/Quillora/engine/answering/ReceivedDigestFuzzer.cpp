// Fuzz target for the digest of a received message file: no crash or undefined behaviour,
// the same digest however the text arrives in pieces, and the digest of the text after the
// program's own top lines as a plain reading of the rule finds them; the text form of a
// digest reads back as the digest, and text that is no digest's is refused. The header
// block of the input, read as a message's, gives a header digest (with a Message-ID), which
// never equals the whole text's.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/engine/answering/ReceivedDigest.h"

namespace {

// The text after the top lines whose field name is one of ours: each such line ends at its
// line feed or at the end of the text.
std::string_view AfterOwnLines(std::string_view text) {
  for (;;) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return text;
    const std::string_view name = text.substr(0, colon);
    if (!Platform::EqualsNoCase(name, "X-Vek-Answer-By") && !Platform::EqualsNoCase(name, "X-Vek-Msg-ID") &&
        !Platform::EqualsNoCase(name, "X-Vek-Pop3MessageNumber"))
      return text;
    const size_t end = text.find('\n', colon);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

MessageDigest InPieces(std::string_view text, size_t piece) {
  CDownloadedDigest digest;
  for (size_t at = 0; at < text.size(); at += piece) digest.Add(text.substr(at, piece));
  return digest.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const MessageDigest whole = DigestOfDownloadedText(input);

  MessageDigest expected{};
  const std::string_view digested = AfterOwnLines(input);
  crypto_generichash(expected.data(), expected.size(), reinterpret_cast<const unsigned char*>(digested.data()),
                     digested.size(), nullptr, 0);
  if (whole != expected) std::abort();

  // Pieces of one byte, and of a size the input picks.
  const size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
  if ((size <= 4096 && InPieces(input, 1) != whole) || InPieces(input, piece) != whole) std::abort();

  CMimeHeader header;
  header.Parse(input.substr(0, std::min(input.size(), kMaxHeaderBlockBytes)));
  MessageDigest headerDigest{};
  if (HeaderBlockDigest(header, headerDigest) && headerDigest == whole) std::abort();

  MessageDigest read{};
  if (!DigestFromHex(DigestToHex(whole), read) || read != whole) std::abort();
  const bool allHex = size == 32 && input.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  if (DigestFromHex(input, read) != allHex) std::abort();
  return 0;
}
