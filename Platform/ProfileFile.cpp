// INI files: parsing, the identity-checked cache, and one-key rewrites through a rename.
#include "Platform/ProfileFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "Platform/AsciiCase.h"
#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"

namespace Platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) {
    value.remove_prefix(1);
    value.remove_suffix(1);
  }
  return value;
}

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" for a last line without one
};

struct Section {
  size_t header = 0;       // index of the "[name]" line
  size_t lastContent = 0;  // last line of the section that is not blank
  std::unordered_map<std::string, size_t> keys;  // folded key -> line, first occurrence
};

// One parsed file: its lines as they stand, and where each section and key is.
struct Document {
  std::vector<Line> lines;
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> sectionIndex;  // folded name -> first occurrence
  std::unordered_map<std::string, std::string> values;   // folded "section\nkey" -> value

  std::string LineEnd() const {
    for (const Line& line : lines)
      if (!line.end.empty()) return line.end;
    return "\r\n";
  }
};

std::string ValueKey(std::string_view section, std::string_view key) {
  std::string joined = FoldAscii(Trim(section));
  joined += '\n';
  joined += FoldAscii(Trim(key));
  return joined;
}

// Section name of a "[name]" line, or nullopt when the line is something else.
std::optional<std::string_view> SectionName(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  const size_t close = text.find(']');
  if (close != std::string_view::npos) text = text.substr(0, close);
  return Trim(text);
}

void Index(Document& doc) {
  doc.sections.clear();
  doc.sectionIndex.clear();
  doc.values.clear();
  std::string current;  // folded name of the first occurrence we are in; "" when none
  bool inFirstOccurrence = false;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    std::string_view text = doc.lines[i].text;
    if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (auto name = SectionName(text)) {
      current = FoldAscii(*name);
      Section section;
      section.header = section.lastContent = i;
      doc.sections.push_back(section);
      inFirstOccurrence = doc.sectionIndex.emplace(current, doc.sections.size() - 1).second;
      continue;
    }
    if (doc.sections.empty()) continue;
    Section& section = doc.sections.back();
    if (!Trim(text).empty()) section.lastContent = i;
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty()) continue;
    const std::string folded = FoldAscii(key);
    section.keys.emplace(folded, i);
    if (inFirstOccurrence)
      doc.values.emplace(current + '\n' + folded, std::string(Unquote(Trim(text.substr(equals + 1)))));
  }
}

Document Parse(const std::string& bytes) {
  Document doc;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t feed = bytes.find('\n', pos);
    Line line;
    if (feed == std::string::npos) {
      line.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      const bool crlf = feed > pos && bytes[feed - 1] == '\r';
      line.text = bytes.substr(pos, feed - pos - (crlf ? 1 : 0));
      line.end = crlf ? "\r\n" : "\n";
      pos = feed + 1;
    }
    doc.lines.push_back(std::move(line));
  }
  Index(doc);
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string bytes;
  for (const Line& line : doc.lines) {
    bytes += line.text;
    bytes += line.end;
  }
  return bytes;
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static Identity Of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  }
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

struct CacheEntry {
  Identity identity;
  Document doc;
  // False for a parse of a file changed in the last two seconds: the file-system clock is
  // coarse, so another writer could still change it in place without moving its times or
  // size. Such an entry is parsed again at every read until the file has been quiet.
  bool trusted = true;
};

// Completed writes (ProfileWriteCount). Constant-initialised, so usable at any time.
constinit std::atomic<uint64_t> g_writeCount{0};

// Everything below runs under this one lock: the profile calls of a process are serialised.
// Both live for the whole process and are never destroyed: a sender thread that logs while
// the process exits still reads settings through them.
// Function statics also make them safe to use from other units' start-up code.
std::mutex& ProfileLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::unordered_map<std::string, CacheEntry>& Cache() {
  static auto* cache = new std::unordered_map<std::string, CacheEntry>;
  return *cache;
}
constexpr size_t kCacheFiles = 64;  // more files than this in use: start afresh

void Remember(const std::string& path, const Identity& identity, Document doc, bool trusted) {
  if (Cache().size() >= kCacheFiles && Cache().count(path) == 0) Cache().clear();
  Cache()[path] = CacheEntry{identity, std::move(doc), trusted};
}

bool ChangedLately(const Identity& identity) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A second write in place within the same tick would leave the times as they are; any
  // later write moves them, which the identity shows. The change time is the one to ask:
  // the modification time can be set back (a rewrite keeps a file's creation time there),
  // while every write or time change sets the change time to now.
  const time_t last = identity.changed.tv_sec > identity.modified.tv_sec ? identity.changed.tv_sec
                                                                         : identity.modified.tv_sec;
  return last + 2 >= now.tv_sec;
}

// The current parse of the file; nullptr when it does not exist or cannot be read (last
// platform error set). The pointer is valid while ProfileLock() is held. `seen` is the
// file's status, taken by the caller before it took the lock (nullopt: the stat failed),
// so readers do not stat one after another.
const Document* Load(const std::string& path, const std::optional<struct stat>& seen) {
  struct stat info {};
  if (seen) {
    auto found = Cache().find(path);
    if (found != Cache().end() && found->second.trusted &&
        found->second.identity == Identity::Of(*seen))
      return &found->second.doc;
  }
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    PlatformErrorFromErrno(errno);
    Cache().erase(path);
    return nullptr;
  }
  // The identity is taken from the open descriptor before reading: should the file change
  // meanwhile, the entry looks older than the file and the next read parses it again.
  const bool statted = ::fstat(fd.Get(), &info) == 0;
  if (!statted || !S_ISREG(info.st_mode)) {
    PlatformErrorFromErrno(statted ? EISDIR : errno);
    return nullptr;
  }
  std::string bytes;
  if (!ReadToEnd(fd.Get(), bytes)) {
    PlatformErrorFromErrno(errno);
    return nullptr;
  }
  const Identity identity = Identity::Of(info);
  Remember(path, identity, Parse(bytes), !ChangedLately(identity));
  return &Cache()[path].doc;
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::string Cut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

// Writes the document beside the file and renames it over the file.
bool Replace(const std::string& path, Document doc, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    PlatformErrorFromErrno(errno);
    return false;
  }
  struct stat info {};
  const std::string bytes = Serialize(doc);
  const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0 &&
                       ::rename(temp.c_str(), path.c_str()) == 0 && ::fstat(fd, &info) == 0;
  const int err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    PlatformErrorFromErrno(err);
    Cache().erase(path);
    return false;
  }
  // Our own rename made a new file whose whole content we know: trusted at once.
  Remember(path, Identity::Of(info), std::move(doc), true);
  g_writeCount.fetch_add(1, std::memory_order_release);
  return true;
}

bool HasAny(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

std::string StoredForm(std::string_view value) {
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         IsQuote(value.front()) || IsQuote(value.back())))
    return '"' + std::string(value) + '"';
  return std::string(value);
}

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key, size_t limit) {
  const auto seen = StatOf(path);
  std::lock_guard<std::mutex> lock(ProfileLock());
  const Document* doc = Load(path, seen);
  if (doc == nullptr) return std::nullopt;
  auto found = doc->values.find(ValueKey(section, key));
  if (found == doc->values.end()) return std::nullopt;
  return Cut(found->second, limit);
}

std::unordered_map<std::string, std::string> ReadProfileSection(const std::string& path,
                                                                std::string_view section, size_t limit) {
  std::unordered_map<std::string, std::string> values;
  const auto seen = StatOf(path);
  std::lock_guard<std::mutex> lock(ProfileLock());
  const Document* doc = Load(path, seen);
  if (doc == nullptr) return values;
  const std::string prefix = ValueKey(section, "");
  for (const auto& [key, value] : doc->values)
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
      values.emplace(key.substr(prefix.size()), Cut(value, limit));
  return values;
}

std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue) {
  if (auto value = ReadProfileValue(path, section, key)) return *value;
  return Cut(defaultValue, kProfileValueLimit);
}

int32_t ParseProfileNumber(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > static_cast<int64_t>(INT32_MAX) + 1) break;  // the ends are reached
  }
  if (negative) number = -number;
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

int32_t GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                      int32_t defaultValue) {
  const auto value = ReadProfileValue(path, section, key);
  if (!value || value->empty()) return defaultValue;
  return ParseProfileNumber(*value);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  const std::string_view trimmedKey = Trim(key);
  const std::string_view trimmedSection = Trim(section);
  if (HasAny(value, "\r\n") || HasAny(section, "]\r\n") || trimmedKey.empty() ||
      HasAny(key, "=\r\n") || trimmedKey.front() == '[' || trimmedKey.front() == ';') {
    SetLastPlatformError(kErrorInvalidParameter);
    return false;
  }
  const std::string keyLine = std::string(trimmedKey) + '=' + StoredForm(value);

  std::lock_guard<std::mutex> lock(ProfileLock());
  Document doc;
  mode_t mode = 0600;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    const Document* current = Load(path, info);
    if (current == nullptr) return false;
    doc = *current;
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    PlatformErrorFromErrno(errno);
    return false;
  }

  const std::string end = doc.LineEnd();
  auto found = doc.sectionIndex.find(FoldAscii(trimmedSection));
  if (found == doc.sectionIndex.end()) {
    if (!doc.lines.empty() && doc.lines.back().end.empty()) doc.lines.back().end = end;
    doc.lines.push_back({'[' + std::string(trimmedSection) + ']', end});
    doc.lines.push_back({keyLine, end});
  } else {
    const Section& sectionInfo = doc.sections[found->second];
    auto keyFound = sectionInfo.keys.find(FoldAscii(trimmedKey));
    if (keyFound != sectionInfo.keys.end()) {
      doc.lines[keyFound->second].text = keyLine;
    } else {
      const size_t after = sectionInfo.lastContent;
      if (doc.lines[after].end.empty()) doc.lines[after].end = end;
      doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, {keyLine, end});
    }
  }
  Index(doc);
  return Replace(path, std::move(doc), mode);
}

uint64_t ProfileWriteCount() { return g_writeCount.load(std::memory_order_acquire); }

}  // namespace Platform
