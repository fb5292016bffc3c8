// When an account last took what its server listed; see ServerReach.h.
#include "Quillora/engine/receive/ServerReach.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"

namespace {

constexpr const char* kReachedName = ".LastReached";

// The file's modification time, to the nanosecond; false when it cannot be had.
bool ModificationTime(const std::string& path, std::chrono::system_clock::time_point& time) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  time = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  return true;
}

}  // namespace

void NoteServerReached(const std::string& accountFolder) {
  if (accountFolder.empty()) return;
  const std::string path = JoinPath(accountFolder, kReachedName);
  // The time of the touch is the kernel's clock, as the trashed copies' times are.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  if (fd < 0 || ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
    WriteEventLog(LOG_DEBUG, "The time the server was reached cannot be noted in \"%s\": %s\n", path.c_str(),
                  std::strerror(errno));
}

ServerReach LastReached(const std::string& accountFolder) {
  ServerReach reach;
  reach.since = std::chrono::system_clock::now();
  if (accountFolder.empty()) return reach;
  if (ModificationTime(JoinPath(accountFolder, kReachedName), reach.since)) {
    reach.noted = true;
    return reach;
  }
  (void)ModificationTime(JoinPath(accountFolder, kSeededName), reach.since);
  return reach;
}
