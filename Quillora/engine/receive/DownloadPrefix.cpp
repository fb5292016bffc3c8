// The download prefix; see DownloadPrefix.h.
#include "Quillora/engine/receive/DownloadPrefix.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

namespace {

// Two lines of at most a server line each (a UIDL answer line is bounded by the client).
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

}  // namespace

std::string FormatDownloadPrefix(const std::string& uid, int number) {
  return std::string(kDownloadUidHeader) + ": " + uid + "\n" + kDownloadNumberHeader + ": " + std::to_string(number) +
         "\n";
}

bool ParseDownloadPrefix(std::string_view text, std::string& uid, int& number) {
  number = 0;
  if (!LineValue(TakeLine(text), kDownloadUidHeader, uid)) return false;
  std::string value;
  // Digits only: from_chars would also take a minus sign.
  if (LineValue(TakeLine(text), kDownloadNumberHeader, value) && !value.empty() &&
      value.find_first_not_of("0123456789") == std::string::npos) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error == std::errc() && end == value.data() + value.size()) number = parsed;
  }
  return true;
}

bool ReadDownloadPrefix(const std::string& path, std::string& uid, int& number) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorText(ReadFileErrorText(path));
    return false;
  }
  std::string head(kPrefixReadBytes, '\0');
  size_t used = 0;
  while (used < head.size()) {
    const ssize_t got = ::read(fd, head.data() + used, head.size() - used);
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  ::close(fd);
  head.resize(used);
  if (!ParseDownloadPrefix(head, uid, number)) uid.clear();
  return true;
}
