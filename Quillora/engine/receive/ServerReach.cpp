// When an account last reached its server, and last took what it listed; see ServerReach.h.
#include "Quillora/engine/receive/ServerReach.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"

namespace {

constexpr const char* kListedName = ".LastListed";
// The name an older version gave its one note, which meant this.
constexpr const char* kTookAllName = ".LastReached";

// The file's modification time, to the nanosecond; false when it cannot be had, or when
// something else than a file stands there (no note was ever written in its place).
bool ModificationTime(const std::string& path, std::chrono::system_clock::time_point& time) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  time = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  return true;
}

// The file made when missing, and its time set to the moment given, else to the kernel's
// clock now (as the trashed copies' times are); false with why set when it cannot be.
bool Touch(const std::string& accountFolder, const char* name, std::string& why,
           const std::chrono::system_clock::time_point* at = nullptr) {
  if (accountFolder.empty()) return true;
  const std::string path = JoinPath(accountFolder, name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  if (at != nullptr) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch()).count();
    times[1].tv_sec = static_cast<time_t>(since / 1000000000);
    times[1].tv_nsec = static_cast<long>(since % 1000000000);
  }
  if (fd >= 0 && ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) return true;
  PlatformErrorFromErrno(errno);
  why = SaveFileErrorText(path);
  return false;
}

}  // namespace

bool NoteServerListed(const std::string& accountFolder, std::chrono::system_clock::time_point stepStart,
                      std::string& why) {
  return Touch(accountFolder, kListedName, why, &stepStart);
}

bool NoteServerReached(const std::string& accountFolder, std::chrono::system_clock::time_point stepStart,
                       std::string& why) {
  return Touch(accountFolder, kTookAllName, why, &stepStart);
}

ServerReach LastReached(const std::string& accountFolder) {
  ServerReach reach;
  reach.since = std::chrono::system_clock::now();
  if (accountFolder.empty()) {
    reach.reached = reach.since;
    return reach;
  }
  (void)ModificationTime(JoinPath(accountFolder, kSeededName), reach.since);  // the first sight
  reach.reached = reach.since;
  std::chrono::system_clock::time_point time;
  // Taking everything the server listed is reaching it: the later of the two notes is the
  // last reach, whichever version noted them.
  if (ModificationTime(JoinPath(accountFolder, kTookAllName), time)) {
    reach.since = reach.reached = time;
    reach.noted = reach.reachedNoted = true;
  }
  if (ModificationTime(JoinPath(accountFolder, kListedName), time) && (!reach.reachedNoted || time > reach.reached)) {
    reach.reached = time;
    reach.reachedNoted = true;
  }
  return reach;
}

void ForgetServerReach(const std::string& accountFolder) {
  // Each note is tried: one left behind is forgotten at the caller's next try.
  std::string failedPath;
  int failure = 0;
  for (const char* name : {kListedName, kTookAllName}) {
    const std::string path = JoinPath(accountFolder, name);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || !failedPath.empty()) continue;
    failure = errno;
    failedPath = path;
  }
  if (failedPath.empty()) return;
  PlatformErrorFromErrno(failure, true);
  ThrowSaveFileError(failedPath);
}

void CopyServerReach(const std::string& fromFolder, const std::string& toFolder) {
  for (const char* name : {kListedName, kTookAllName}) {
    struct stat status {};
    const std::string from = JoinPath(fromFolder, name), to = JoinPath(toFolder, name);
    if (::lstat(from.c_str(), &status) != 0) {
      if (errno == ENOENT) continue;
      PlatformErrorFromErrno(errno, true);
      ThrowReadFileError(from);
    }
    if (!S_ISREG(status.st_mode)) continue;  // no note stands there
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    const bool made = fd >= 0 && ::futimens(fd, times) == 0;
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    if (made) continue;
    PlatformErrorFromErrno(failure, true);
    ThrowSaveFileError(to);
  }
}
