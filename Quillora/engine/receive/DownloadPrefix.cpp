// The download prefix; see DownloadPrefix.h.
#include "Quillora/engine/receive/DownloadPrefix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include "Platform/AsciiCase.h"
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/answering/AnswerBy.h"

namespace {

// Two lines of at most a server line each (a UIDL answer line is bounded by the client):
// what the usual file needs.
constexpr size_t kPrefixReadBytes = 8192;

// The value of the line when it is "<name>:" (any letter case) followed by the value.
bool LineValue(std::string_view line, std::string_view name, std::string& value) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !Platform::EqualsNoCase(line.substr(0, name.size()), name))
    return false;
  value = TrimText(line.substr(name.size() + 1));
  return true;
}

std::string_view TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The UID of the UID line that the download writes at the top of the file, behind the
// answer-by line it writes first (AnswerBy.h); false when the text does not begin so.
bool TakeFirstUidLine(std::string_view& text, std::string& uid) {
  std::string_view line = TakeLine(text);
  std::string owners;
  if (LineValue(line, kAnswerByHeader, owners)) line = TakeLine(text);
  return LineValue(line, kDownloadUidHeader, uid);
}

// Digits only (from_chars would also take a minus sign), in int range; else 0.
int PlainNumber(const std::string& value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return 0;
  int parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  return error == std::errc() && end == value.data() + value.size() ? parsed : 0;
}

// The value of the first field of that name, unfolded and trimmed but not decoded (a UID
// is written as the server gave it); false when there is none.
bool FirstFieldValue(const CMimeHeader& header, std::string_view name, std::string& value) {
  for (const CMimeHeaderField& field : header.GetFields()) {
    if (!Platform::EqualsNoCase(field.GetName(), name)) continue;
    value = TrimText(UnfoldHeaderValue(field.GetStoredValue()));
    return true;
  }
  return false;
}

// Whether the text read so far holds the whole header block (or the whole file).
bool HoldsHeaderBlock(std::string_view head, bool wholeFile) {
  return wholeFile || FindHeaderBlockEnd(head).hasBody;
}

bool ReadFileStart(int fd, size_t limit, std::string& bytes) {
  bytes.resize(limit);
  size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  bytes.resize(used);
  return used < limit;
}

}  // namespace

std::string FormatDownloadPrefix(const std::string& uid, int number) {
  return std::string(kDownloadUidHeader) + ": " + uid + "\n" + kDownloadNumberHeader + ": " + std::to_string(number) +
         "\n";
}

bool ParseDownloadPrefix(std::string_view text, std::string& uid, int& number) {
  number = 0;
  std::string_view rest = text;
  std::string value;
  if (TakeFirstUidLine(rest, uid)) {
    if (LineValue(TakeLine(rest), kDownloadNumberHeader, value)) number = PlainNumber(value);
  } else {
    CMimeHeader header;
    header.Parse(text.substr(0, std::min(text.size(), kMaxHeaderBlockBytes)));
    if (!FirstFieldValue(header, kDownloadUidHeader, uid)) uid.clear();
    if (FirstFieldValue(header, kDownloadNumberHeader, value)) number = PlainNumber(value);
  }
  // A value carried over onto a line of its own names no message of any server.
  if (uid.empty() || uid.find_first_of("\r\n") != std::string::npos) {
    uid.clear();
    number = 0;
    return false;
  }
  return true;
}

bool ReadDownloadPrefix(const std::string& path, std::string& uid, int& number) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorToReadFileError(path);
    return false;
  }
  std::string head;
  const bool wholeFile = ReadFileStart(fd, kPrefixReadBytes, head);
  // Only a file without its prefix on the first line is read further, as far as its
  // header block goes.
  std::string_view rest = head;
  std::string firstLineUid;
  if (!TakeFirstUidLine(rest, firstLineUid) && !HoldsHeaderBlock(head, wholeFile)) {
    std::string more;
    ReadFileStart(fd, kMaxHeaderBlockBytes - head.size(), more);
    head += more;
  }
  ::close(fd);
  if (!ParseDownloadPrefix(head, uid, number)) uid.clear();
  return true;
}

namespace {
constexpr std::string_view kMarkServer = " server ";
constexpr std::string_view kMarkLogin = " login ";
}  // namespace

std::optional<OtherMailboxMark> ReadOtherMailboxMark(const std::string& uid) {
  if (!uid.starts_with(kOtherMailboxMark)) return std::nullopt;
  OtherMailboxMark mark;
  const std::string rest = uid.substr(std::string_view(kOtherMailboxMark).size());
  // A server UID holds no space, a server name none either; a login may, so it comes last.
  const size_t server = rest.find(kMarkServer);
  const size_t login = server == std::string::npos ? server : rest.find(kMarkLogin, server + kMarkServer.size());
  if (login == std::string::npos) {
    mark.uid = rest;  // an older mark: the mailbox is not named
    return mark;
  }
  mark.uid = rest.substr(0, server);
  mark.server = rest.substr(server + kMarkServer.size(), login - server - kMarkServer.size());
  mark.login = rest.substr(login + kMarkLogin.size());
  return mark;
}

std::string UidBeforeMark(const std::string& uid) {
  const std::optional<OtherMailboxMark> mark = ReadOtherMailboxMark(uid);
  return mark ? mark->uid : std::string();
}

namespace {

// The file replaced, in one rename under a temporary name that no reader of "*.eml" takes,
// with what `rewrite` makes of its text; nothing written when it gives nullopt. False with
// the last-error text when the file cannot be read or written.
bool RewriteFile(const std::string& path, const std::function<std::optional<std::string>(std::string_view)>& rewrite) {
  std::string text;
  if (!Platform::ReadWholeFile(path, text)) {
    SetLastErrorToReadFileError(path);
    return false;
  }
  const std::optional<std::string> rewritten = rewrite(text);
  if (rewritten && WriteFileReplacing(path, *rewritten) != FileWriteResult::Written) {
    SetLastErrorToSaveFileError(path);
    return false;
  }
  return true;
}

// The answer-by line at the top of the text (with its line end; "" when there is none), and
// what follows it. The mark changes the UID line behind it.
std::string_view TakeAnswerByLine(std::string_view& text) {
  std::string_view rest = text;
  std::string owners;
  if (!LineValue(TakeLine(rest), kAnswerByHeader, owners)) return {};
  const std::string_view line = text.substr(0, text.size() - rest.size());
  text = rest;
  return line;
}

}  // namespace

bool UnmarkFromAnotherMailbox(const std::string& path) {
  return RewriteFile(path, [](std::string_view rest) -> std::optional<std::string> {
    const std::string_view owners = TakeAnswerByLine(rest);
    std::string uid;
    if (!LineValue(TakeLine(rest), kDownloadUidHeader, uid) || UidBeforeMark(uid).empty()) return std::nullopt;
    // The download writes CR LF line ends.
    return std::string(owners) + kDownloadUidHeader + ": " + UidBeforeMark(uid) + "\r\n" + std::string(rest);
  });
}

bool MarkFromAnotherMailbox(const std::string& path, const std::string& server, const std::string& login) {
  // The line holds no line break; a name that would bring one in (or a server name with a
  // space, which the reader would split wrongly) leaves the mailbox unnamed: never home.
  const bool named = !server.empty() && server.find_first_of(" \r\n") == std::string::npos &&
                     login.find_first_of("\r\n") == std::string::npos;
  const std::string origin = named ? std::string(kMarkServer) + server + std::string(kMarkLogin) + login : "";
  return RewriteFile(path, [&](std::string_view text) -> std::optional<std::string> {
    const std::string_view owners = TakeAnswerByLine(text);
    std::string_view rest = text;
    std::string uid, value;
    if (LineValue(TakeLine(rest), kDownloadUidHeader, uid)) {
      if (uid.starts_with(kOtherMailboxMark)) return std::nullopt;
      std::string_view afterNumber = rest;
      if (LineValue(TakeLine(afterNumber), kDownloadNumberHeader, value)) rest = afterNumber;
    } else {
      uid.clear();
      rest = text;
    }
    // The download writes CR LF line ends.
    std::string marked(owners);
    marked += kDownloadUidHeader;
    for (const std::string_view part : {std::string_view(": "), std::string_view(kOtherMailboxMark),
                                        std::string_view(uid), std::string_view(origin), std::string_view("\r\n"),
                                        std::string_view(kDownloadNumberHeader), std::string_view(": 0\r\n"), rest})
      marked.append(part);
    return marked;
  });
}
