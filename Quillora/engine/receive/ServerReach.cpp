// When an account last reached its server; see ServerReach.h.
#include "Quillora/engine/receive/ServerReach.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"

namespace {

constexpr const char* kReachedName = ".LastReached";

std::string ReachedPath(const std::string& accountFolder) { return JoinPath(accountFolder, kReachedName); }

// Makes the file when it is missing; one that exists keeps its time.
bool MakeReachedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void NoteFailure(const std::string& path) {
  WriteEventLog(LOG_DEBUG, "The time the server was reached cannot be noted in \"%s\": %s\n", path.c_str(),
                std::strerror(errno));
}

}  // namespace

void NoteServerReached(const std::string& accountFolder) {
  if (accountFolder.empty()) return;
  const std::string path = ReachedPath(accountFolder);
  // The time of the touch is the kernel's clock, the one LastReached compares with.
  if (!MakeReachedFile(path) || ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
    NoteFailure(path);
}

std::chrono::system_clock::time_point LastReached(const std::string& accountFolder) {
  const auto now = std::chrono::system_clock::now();
  if (accountFolder.empty()) return now;
  const std::string path = ReachedPath(accountFolder);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // Not known before: from now on. A file made now has now as its time; the folder of an
    // account that has not downloaded yet is made as its download would make it.
    if (!TryCreateFolderTree(accountFolder) || !MakeReachedFile(path)) NoteFailure(path);
    return now;
  }
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}
