// Listing folders of batches whole; see BatchListing.h.
#include "Quillora/engine/receive/BatchListing.h"

#include <dirent.h>

#include <cerrno>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"

// Checks that a folder and the batch folders directly inside it can be opened for listing, by
// opening and closing each in turn. UnlistedFolder tries the folder itself, then hands over to
// UnreadableBatchFolder, which stops at the first failure.
std::string UnreadableBatchFolder(const std::string& folder) {
  for (const std::string& name : SendDaemon::ListSubfolderNames(folder)) {
    const std::string batch = JoinPath(folder, name);
    DIR* dir = ::opendir(batch.c_str());
    if (dir != nullptr) {
      ::closedir(dir);
    } else if (errno != ENOENT) {
      PlatformErrorFromErrno(errno, true);
      return ReadFileErrorText(batch);
    }
  }
  return {};
}

std::string UnlistedFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // Only a missing folder passes here; a plain file at this path gives ENOTDIR and is reported.
    if (errno == ENOENT) return {};
    PlatformErrorFromErrno(errno, true);
    return ReadFileErrorText(folder);
  }
  ::closedir(dir);
  return UnreadableBatchFolder(folder);
}
