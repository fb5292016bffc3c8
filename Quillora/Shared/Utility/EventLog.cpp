// Writing, trimming, copying and measuring the event log.
#include "Quillora/Shared/Utility/EventLog.h"

#include "Quillora/Shared/Utility/EventLogSwitchesHold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "Platform/FileDescriptor.h"
#include "Platform/PlatformError.h"
#include "Platform/ProfileFile.h"
#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/JobNumbers.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/ValidUtf8.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/LogLineHook.h"

namespace {

constexpr CSettingKey kEnableLogging{"Service", "EnableLogging", "", 1};
constexpr CSettingKey kLogErrorsOnly{"Service", "LogErrorsOnly", "", 0};
constexpr CSettingKey kDebugMode{"Execution", "DebugMode", "", 0};

constexpr size_t kTimeWidth = 26;
constexpr size_t kTagWidth = 14;

std::atomic<std::time_t (*)()> g_clock{nullptr};

std::time_t Now() {
  std::time_t (*clock)() = g_clock.load();
  return clock != nullptr ? clock() : std::time(nullptr);
}

// Appends one line (ending with a line feed) as CR LF, under the log mutex.
void AppendLine(const std::string& line) {
  std::string bytes = line;
  bytes.insert(bytes.size() - 1, 1, '\r');
  const std::string path = GetEventLogPath();
  Platform::NamedMutexLock lock(GetEventLogMutex());
  Platform::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (file.Get() < 0) return;
  struct stat before{};
  const bool measured = ::fstat(file.Get(), &before) == 0;
  // One write per line: with O_APPEND a line is never split by another writer.
  if (!Platform::WriteAll(file.Get(), bytes) && measured) {
    // A full disk can take part of the line: without its line end it would run into the
    // next entry, so the entry is lost whole. Nobody else appends while the mutex is held.
    if (::ftruncate(file.Get(), before.st_size) != 0) Platform::PlatformErrorFromErrno(errno);
  }
}

// Marked as a printf-style function taking a va_list, so compilers check its callers'
// formats instead of warning about the non-literal one it passes on.
[[gnu::format(printf, 1, 0)]] std::string FormatMessage(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return format;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

void WriteFilteredEntry(int level, const std::string& message) {
  std::string jobNumber;
  GetThreadJobNumbers().GetJobNumber(jobNumber);
  const std::string line = FormatEventLogLine(level, message, Now(), jobNumber);
  AppendLine(line);
  Shell::OnLogLine(line);
}

// The settings that decide which entries are written. They are asked before every entry,
// also the many debugging ones that are not written, so they are read together and kept
// while the settings file is the one they were read from: same path, device, inode, size,
// modification and change times (or still missing). That is the settings reader's own
// test, and a file changed within the last two seconds is read again every time, as there
// (the file times are too coarse to show a second change in place).
//
// Even the stat is spared for most entries: kept switches are trusted without looking for
// kSwitchesTrustedFor after the last look, as long as this process has written no profile
// file meanwhile (Platform::ProfileWriteCount). A change made here (the window, the
// options) takes effect at the next entry; a change of the file by another program within
// that time, at the latest.
constexpr int64_t kSwitchesTrustedFor = 100'000'000;  // nanoseconds

// A clock that costs no system call (coarse, a few milliseconds, plenty for this).
int64_t CoarseMonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct CLogSwitches {
  int32_t enableLogging = 1;
  int32_t logErrorsOnly = 0;
  int32_t debugMode = 0;
};

struct CSettingsFileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static CSettingsFileState Of(const std::string& path) {
    struct stat info{};
    CSettingsFileState state;
    if (::stat(path.c_str(), &info) != 0) return state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = info.st_mtim;
    state.changed = info.st_ctim;
    return state;
  }
  bool operator==(const CSettingsFileState& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
  bool ChangedLately() const {
    if (!exists) return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::max(modified.tv_sec, changed.tv_sec) + 2 >= now.tv_sec;
  }
};

struct CKeptLogSwitches {
  std::mutex lock;
  bool valid = false;
  std::string path;
  CSettingsFileState file;
  CLogSwitches switches;
  uint64_t writeCount = 0;  // Platform::ProfileWriteCount() before the last look
  int64_t lookedAt = 0;     // CoarseMonotonicNow() of it
};

CKeptLogSwitches& KeptLogSwitches() {
  static auto* kept = new CKeptLogSwitches;  // lives until exit: threads log while it ends
  return *kept;
}

// The switches of the outermost CEventLogSwitchesHold of this thread, while one lives.
thread_local std::optional<CLogSwitches> t_heldSwitches;

CLogSwitches ReadLogSwitches();

CLogSwitches CurrentLogSwitches() {
  if (t_heldSwitches) return *t_heldSwitches;
  return ReadLogSwitches();
}

CLogSwitches ReadLogSwitches() {
  const std::string path = GetSettingsFilePath();
  // Both taken before the stat: a write of ours that ends after it changes the count, and
  // the next entry looks again.
  const uint64_t writeCount = Platform::ProfileWriteCount();
  const int64_t now = CoarseMonotonicNow();
  CKeptLogSwitches& kept = KeptLogSwitches();
  {
    std::lock_guard<std::mutex> lock(kept.lock);
    if (kept.valid && kept.path == path && kept.writeCount == writeCount &&
        now - kept.lookedAt < kSwitchesTrustedFor)
      return kept.switches;
  }
  const CSettingsFileState file = CSettingsFileState::Of(path);
  {
    std::lock_guard<std::mutex> lock(kept.lock);
    if (kept.valid && kept.path == path && kept.file == file) {
      kept.writeCount = writeCount;
      kept.lookedAt = now;
      return kept.switches;
    }
  }
  // Read outside the lock: the settings reader takes its own.
  CLogSwitches switches;
  switches.enableLogging = ReadIntSettingByKey(kEnableLogging);
  switches.logErrorsOnly = ReadIntSettingByKey(kLogErrorsOnly);
  switches.debugMode = ReadIntSettingByKey(kDebugMode);
  // Kept only when the file was quiet and is still the one stat'ed before the reads: a
  // change in between makes the next entry read the file again.
  std::lock_guard<std::mutex> lock(kept.lock);
  kept.valid = !file.ChangedLately() && CSettingsFileState::Of(path) == file;
  kept.path = path;
  kept.file = file;
  kept.switches = switches;
  kept.writeCount = writeCount;
  kept.lookedAt = now;
  return switches;
}

}  // namespace

CEventLogSwitchesHold::CEventLogSwitchesHold() : m_outermost(!t_heldSwitches) {
  if (m_outermost) t_heldSwitches = ReadLogSwitches();
}

CEventLogSwitchesHold::~CEventLogSwitchesHold() {
  if (m_outermost) t_heldSwitches.reset();
}

std::string_view GetLogLevelTag(int level) {
  switch (level) {
    case LOG_WARNING: return "[WARNING]";
    case LOG_ERROR: return "[ERROR]";
    case LOG_FATAL: return "[FATAL]";
    case LOG_INFO: return "[INFO]";
    case LOG_DEBUG: return "[DEBUG]";
    case LOG_DEBUGLVL2: return "[DEBUGLVL2]";
    default: return "";
  }
}

bool IsEventLogLevelEnabled(int level) {
  const CLogSwitches switches = CurrentLogSwitches();
  if (switches.enableLogging == 0) return false;
  switch (level) {
    case LOG_ERROR:
    case LOG_FATAL: return true;
    case LOG_DEBUG: return switches.debugMode >= 1;
    case LOG_DEBUGLVL2: return switches.debugMode >= 2;
    default: return switches.logErrorsOnly == 0;
  }
}

std::string FormatEventLogLine(int level, std::string_view message, std::time_t now,
                               std::string_view jobNumber) {
  char timeText[64] = "";
  if (ctime_r(&now, timeText) == nullptr) timeText[0] = '\0';
  std::string_view time(timeText);
  // ctime's line feed would become a tab and be trimmed: drop blanks, tabs and it at both ends.
  while (!time.empty() && std::strchr(" \t\n", time.back()) != nullptr) time.remove_suffix(1);
  while (!time.empty() && std::strchr(" \t\n", time.front()) != nullptr) time.remove_prefix(1);

  std::string line(time);
  if (line.size() < kTimeWidth) line.append(kTimeWidth - line.size(), ' ');
  const std::string_view tag = GetLogLevelTag(level);
  line += tag;
  if (tag.size() < kTagWidth) line.append(kTagWidth - tag.size(), ' ');
  if (!jobNumber.empty()) {
    line += '(';
    line += jobNumber;
    line += ") ";
  }
  // The message is made valid UTF-8, so that log.txt and the views that read it hold
  // valid text whatever it carried, and then loses its line breaks: they are single bytes
  // that no character's sequence holds, so taking them out leaves the text valid.
  line.reserve(line.size() + message.size() + 1);
  const size_t messageStart = line.size();
  AppendValidUtf8(line, message);
  const size_t firstBreak = std::min(line.find('\r', messageStart), line.find('\n', messageStart));
  if (firstBreak != std::string::npos) {
    line.erase(std::remove_if(line.begin() + static_cast<std::ptrdiff_t>(firstBreak), line.end(),
                              [](char c) { return c == '\r' || c == '\n'; }),
               line.end());
  }
  line += '\n';
  return line;
}

void WriteEventLog(int level, const char* format, ...) {
  try {
    if (format == nullptr || !IsEventLogLevelEnabled(level)) return;
    va_list args;
    va_start(args, format);
    std::string message = FormatMessage(format, args);
    va_end(args);
    WriteFilteredEntry(level, message);
  } catch (...) {
    // A log entry that cannot be written is lost; the caller is never disturbed.
  }
}

void WriteEventLog(int level, const std::string& message) {
  try {
    if (!IsEventLogLevelEnabled(level)) return;
    WriteFilteredEntry(level, message);
  } catch (...) {
  }
}

void WriteEventLogFromResource(int level, uint32_t stringId, ...) {
  try {
    if (!IsEventLogLevelEnabled(level)) return;
    const std::string format = Platform::LoadResourceString(stringId);
    va_list args;
    va_start(args, stringId);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is one of the program's own numbered texts, never outside input.
    std::string message = FormatMessage(format.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    WriteFilteredEntry(level, message);
  } catch (...) {
  }
}

void SetEventLogClock(std::time_t (*clock)()) { g_clock.store(clock); }

std::string GetEventLogPath() { return JoinPath(GetAppDataFolder(), "log.txt"); }

CSafeMutex& GetEventLogMutex() {
  static CSafeMutex* mutex = new CSafeMutex(kEventLogMutexName);  // lives until exit
  return *mutex;
}

void TrimEventLog(int32_t maxSize) {
  std::string path;
  try {
    path = GetEventLogPath();
  } catch (const CException&) {
    return;  // no data folder: no log to trim
  }
  Platform::NamedMutexLock lock(GetEventLogMutex());
  int64_t tailStart = 0;
  {
    Platform::FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.Get() < 0) return;
    if (maxSize == 0) {
      if (::ftruncate(file.Get(), 0) != 0) Platform::PlatformErrorFromErrno(errno);
      return;
    }
    struct stat info{};
    if (::fstat(file.Get(), &info) != 0) return;
    const int64_t length = info.st_size;
    if (length <= maxSize) return;
    tailStart = length - maxSize / 2;
    if (tailStart < length - 1) {
      // Keep whole lines: start after the first line feed at or after the cut.
      char buffer[4096];
      int64_t position = tailStart;
      bool found = false;
      while (!found) {
        const ssize_t n = ::pread(file.Get(), buffer, sizeof buffer, position);
        if (n <= 0) break;
        const void* lineFeed = std::memchr(buffer, '\n', static_cast<size_t>(n));
        if (lineFeed != nullptr) {
          position += static_cast<const char*>(lineFeed) - buffer + 1;
          found = true;
        } else {
          position += n;
        }
      }
      tailStart = position;
    }
  }
  const std::string copy = path + ".copy";
  if (!CopyFileTail(path, tailStart, copy)) {
    ::unlink(copy.c_str());
    return;  // the log stays as it was
  }
  // rename replaces the log in one step; the old name never goes missing in between.
  if (::rename(copy.c_str(), path.c_str()) != 0) ::unlink(copy.c_str());
}

void SaveEventLogAs(std::string_view target) {
  const std::string path = GetEventLogPath();
  Platform::NamedMutexLock lock(GetEventLogMutex());
  // A target that is the log itself (or a link to it) would be emptied by the copy before
  // a byte is read: refuse it as a copy onto a file in use, and keep the log.
  struct stat source{};
  struct stat existing{};
  if (::stat(path.c_str(), &source) == 0 && ::stat(ToSystemPath(target).c_str(), &existing) == 0 &&
      source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) {
    ThrowVekException("Error saving the log file", Platform::kErrorSharingViolation);
  }
  if (!CopyFileTail(path, 0, target)) {
    ThrowVekException("Error saving the log file", Platform::GetLastPlatformError());
  }
}

uint32_t GetEventLogSize() {
  try {
    const std::string path = GetEventLogPath();
    Platform::NamedMutexLock lock(GetEventLogMutex());
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) & 0xFFFFFFFFu);
  } catch (...) {
    return 0;
  }
}
