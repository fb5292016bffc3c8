// Known UIDs of new inbox folders; see UidSeeding.h.
#include "Quillora/engine/pass/UidSeeding.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/FileMapping.h"
#include "Quillora/store/UidlStore.h"

namespace {

// Builds a folder's store of known UIDs out of the stores of other folders, and holds back the
// accounts of one login. SeedUidStore gathers each distinct live UID in a store under a staging
// subfolder, then renames the resulting files one by one into the folder itself. HasUidStoreFiles
// looks for such files by name, and ThrowErrno turns a failed directory or rename call into the
// matching read or save exception.
constexpr const char* kUidStoreName = "UIDL.DAT";
constexpr const char* kSeedingName = ".Seeding";

[[noreturn]] void ThrowErrno(int error, const std::string& path, bool reading) {
  PlatformErrorFromErrno(error, true);
  if (reading) ThrowReadFileError(path);
  ThrowSaveFileError(path);
}

}  // namespace

bool HasUidStoreFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // Not there, or a file where it belongs (which its making reports).
    if (errno == ENOENT || errno == ENOTDIR) return false;
    ThrowErrno(errno, folder, true);
  }
  // The test is for a name that begins with UIDL.DAT, so a companion file with a longer name
  // counts as well.
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) found = found || std::string(entry->d_name).rfind(kUidStoreName, 0) == 0;
  ::closedir(dir);
  return found;
}

int SeedUidStore(const std::string& folder, const std::vector<std::string>& sources) {
  const std::string staging = JoinPath(folder, kSeedingName);
  // Files left by a run that stopped halfway would otherwise be moved in with the new ones.
  if (PathExists(staging) && !DeleteFolderTree(staging)) ThrowRemoveFolderError(staging);
  CreateFolderTree(staging);
  int seeded = 0;
  {
    // The enclosing block ends the life of this store, and of each source store, before the
    // staging files are listed and renamed.
    CUidlStore into(JoinPath(staging, kUidStoreName), false);
    for (const std::string& source : sources) {
      CUidlStore known(JoinPath(source, kUidStoreName), true);
      for (int row = 0; row < known.GetCount(); ++row) {
        CUidlRecord record = known.GetAt(row);
        if (record.IsDeleted()) continue;
        // Stored forms are at most kUidlStoredLength long, which the store keeps unchanged.
        const std::string uid = record.GetUidl();
        // The check is against the store being filled, so a UID known to several sources goes in
        // once: sources with a, b and b, c give three records and a count of 3.
        if (uid.empty() || into.Contains(uid)) continue;
        into.GetAt(into.AddRecord()).SetUidl(uid);
        ++seeded;
      }
    }
  }
  std::vector<std::string> files;
  DIR* dir = ::opendir(staging.c_str());
  if (dir == nullptr) ThrowErrno(errno, staging, true);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files.push_back(name);
  }
  ::closedir(dir);
  // The predicate holds for the companion files, which therefore move first. A rename that fails
  // on one of them throws before the new main file is in place.
  std::stable_partition(files.begin(), files.end(), [](const std::string& name) { return name != kUidStoreName; });
  // The folder's own store files, when it had any, are replaced: nothing may be read
  // through the mappings of the old ones.
  CFileMapping::ForgetFilesUnder(folder);
  for (const std::string& name : files) {
    const std::string to = JoinPath(folder, name);
    if (::rename(JoinPath(staging, name).c_str(), to.c_str()) != 0) ThrowErrno(errno, to, false);
  }
  (void)DeleteFolderTree(staging);
  return seeded;
}

std::string HoldAccountsOfTheLogin(std::vector<CAccountInfo>& accounts, const std::string& login) {
  std::string held;
  for (CAccountInfo& account : accounts) {
    // An account without an inbox folder stays active even when its login matches.
    if (account.AccountFolder.empty() || !SameLogin(account.LoginName, login)) continue;
    account.IsActive = 0;
    held += (held.empty() ? "" : ", ") + account.ListNames;
  }
  return held;
}
