// The digest of a received message; see ReceivedDigest.h.
#include "Quillora/engine/answering/ReceivedDigest.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Platform/AsciiCase.h"
#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/messaging/Message.h"

namespace {

const std::string_view kOwnFields[] = {kAnswerByHeader, kMsgIdHeader, kPop3MessageNumberHeader};

// The longest of them with its colon: a top line that has gone this far without a colon
// is none of ours.
constexpr size_t kLongestOwnStart = 24;
static_assert(kLongestOwnStart == std::string_view(kPop3MessageNumberHeader).size() + 1);

// Whether the text (up to and with its colon) starts one of our lines.
bool StartsOwnLine(std::string_view start) {
  const std::string_view name = start.substr(0, start.size() - 1);
  for (const std::string_view own : kOwnFields)
    if (Platform::EqualsNoCase(name, own)) return true;
  return false;
}

constexpr size_t kReadPieceBytes = 64 * 1024;

}  // namespace

struct CDownloadedDigest::State {
  // Where the text that arrives next stands: at the start of a top line (which may be one
  // of ours), inside one of ours (skipped up to its line feed), or in the message.
  enum class Place { LineStart, OwnLine, Message };

  crypto_generichash_state hash{};
  Place place = Place::LineStart;
  // The start of a top line while it may still turn out to be one of ours; at most
  // kLongestOwnStart bytes, so a long first line of a message is never held whole.
  std::string lineStart;

  void Digest(std::string_view bytes) {
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // The held start is the message's after all: it goes into the digest, and from here on
  // every byte does.
  void EnterMessage() {
    Digest(lineStart);
    lineStart.clear();
    place = Place::Message;
  }
};

CDownloadedDigest::CDownloadedDigest() : m_state(std::make_unique<State>()) {
  // Picks the fastest BLAKE2b code for this processor (once; safe on any thread). The
  // digest is the same either way, so a failure (only of the random source) is no matter.
  static const int picked = sodium_init();
  (void)picked;
  crypto_generichash_init(&m_state->hash, nullptr, 0, std::tuple_size_v<MessageDigest>);
}

CDownloadedDigest::~CDownloadedDigest() = default;

void CDownloadedDigest::Add(std::string_view bytes) {
  State& state = *m_state;
  while (!bytes.empty()) {
    switch (state.place) {
      case State::Place::Message:
        state.Digest(bytes);
        return;
      case State::Place::OwnLine: {
        const size_t end = bytes.find('\n');
        if (end == std::string_view::npos) return;  // the line goes on in the next piece
        bytes.remove_prefix(end + 1);
        state.place = State::Place::LineStart;
        break;
      }
      case State::Place::LineStart: {
        // Byte by byte, but never more than kLongestOwnStart of them per top line.
        const char c = bytes.front();
        bytes.remove_prefix(1);
        state.lineStart.push_back(c);
        if (c == ':' && StartsOwnLine(state.lineStart)) {
          state.lineStart.clear();
          state.place = State::Place::OwnLine;
        } else if (c == ':' || c == '\n' || state.lineStart.size() >= kLongestOwnStart) {
          state.EnterMessage();
        }
        break;
      }
    }
  }
}

MessageDigest CDownloadedDigest::Finish() {
  // A top line cut short by the end of the text, before its colon, is the message's.
  if (m_state->place == State::Place::LineStart) m_state->EnterMessage();
  MessageDigest digest{};
  crypto_generichash_final(&m_state->hash, digest.data(), digest.size());
  return digest;
}

size_t MessageDigestHash::operator()(const MessageDigest& digest) const noexcept {
  size_t hash = 0;
  std::memcpy(&hash, digest.data(), sizeof hash);
  return hash;
}

MessageDigest DigestOfDownloadedText(std::string_view fileText) {
  CDownloadedDigest digest;
  digest.Add(fileText);
  return digest.Finish();
}

bool DigestOfDownloadedFile(const std::string& path, MessageDigest& digest) {
  const Platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) {
    PlatformErrorFromErrno(errno);
    SetLastErrorToReadFileError(path);
    return false;
  }
  CDownloadedDigest digester;
  // Left unfilled: every byte digested is one read just now.
  const auto piece = std::make_unique_for_overwrite<char[]>(kReadPieceBytes);
  for (;;) {
    const ssize_t got = ::read(file.Get(), piece.get(), kReadPieceBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      PlatformErrorFromErrno(errno);
      SetLastErrorToReadFileError(path);
      return false;
    }
    if (got == 0) break;
    digester.Add(std::string_view(piece.get(), static_cast<size_t>(got)));
  }
  digest = digester.Finish();
  return true;
}

std::string DigestToHex(const MessageDigest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const unsigned char byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

bool DigestFromHex(std::string_view hex, MessageDigest& digest) {
  if (hex.size() != 2 * digest.size()) return false;
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = Platform::FoldAsciiChar(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
  };
  MessageDigest read{};
  for (size_t at = 0; at < read.size(); ++at) {
    const int high = value(hex[2 * at]);
    const int low = value(hex[2 * at + 1]);
    if (high < 0 || low < 0) return false;
    read[at] = static_cast<unsigned char>(high << 4 | low);
  }
  digest = read;
  return true;
}

bool HeaderBlockDigest(const CMimeHeader& header, MessageDigest& digest) {
  if (TrimText(header.GetHeader("Message-ID")).empty()) return false;
  crypto_generichash_state hash{};
  crypto_generichash_init(&hash, nullptr, 0, digest.size());
  const auto add = [&hash](std::string_view bytes) {
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  };
  // A NUL never stands in a text that a whole-message digest takes from a file's top: the
  // two kinds of digest never meet.
  add(std::string_view("header block\0", 13));
  bool atTop = true;
  for (const CMimeHeaderField& field : header.GetFields()) {
    if (atTop && StartsOwnLine(field.GetName() + ":")) continue;
    atTop = false;
    add(ToLowerAscii(field.GetName()));
    add(":");
    add(TrimText(UnfoldHeaderValue(field.GetStoredValue())));
    add("\n");
  }
  crypto_generichash_final(&hash, digest.data(), digest.size());
  return true;
}
