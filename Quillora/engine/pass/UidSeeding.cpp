// Known UIDs of new inbox folders; see UidSeeding.h.
#include "Quillora/engine/pass/UidSeeding.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/pass/OwedOnArrival.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/ServerReach.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/FileMapping.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";
constexpr const char* kSeedingName = ".Seeding";

// Whether the folder holds any file of a store of known UIDs. (A store that lost every UID
// to the pruning of a download may have no main file left: that alone tells nothing.)
bool HasStoreFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) found = found || std::string(entry->d_name).rfind(kUidStoreName, 0) == 0;
  ::closedir(dir);
  return found;
}

[[noreturn]] void ThrowErrno(int error, const std::string& path) {
  PlatformErrorFromErrno(error, true);
  ThrowSaveFileError(path);
}

// The other inbox folders of root whose login is the account's and that have a store:
// an account's folder by its account, any other by its record (or its name).
std::vector<std::string> FoldersOfTheLogin(const CAccountInfo& account, std::vector<CAccountInfo>& accounts,
                                           const std::string& root) {
  std::vector<std::string> folders;
  for (const std::string& name : InboxFolderNames(root)) {
    const std::string folder = JoinPath(root, name);
    if (ComparableFolderPath(folder) == ComparableFolderPath(account.AccountFolder) ||
        !PathExists(JoinPath(folder, kUidStoreName)))
      continue;
    std::string login;
    if (const CAccountInfo* reader = AccountOfFolder(accounts, folder)) {
      login = reader->LoginName;
    } else {
      InboxFolderRecord mailbox;
      try {
        if (!ReadInboxFolderRecord(folder, mailbox)) continue;
      } catch (const CException&) {
        if (!ParseInboxFolderName(name, mailbox)) continue;
      }
      login = mailbox.login;
    }
    if (SameLogin(login, account.LoginName)) folders.push_back(folder);
  }
  return folders;
}

// Every UID the folders' stores know, in their stored form. Failures raise CException.
std::unordered_set<std::string> KnownUids(const std::vector<std::string>& folders) {
  std::unordered_set<std::string> uids;
  for (const std::string& folder : folders) uids.merge(ReadKnownUidls(JoinPath(folder, kUidStoreName)));
  return uids;
}

// Builds the store from the sources' known UIDs aside and moves it in (see UidSeeding.h);
// the number of UIDs it holds. Failures raise CException.
int SeedUidStore(const std::string& folder, const std::vector<std::string>& sources) {
  const std::string staging = JoinPath(folder, kSeedingName);
  if (PathExists(staging) && !DeleteFolderTree(staging)) ThrowLastError();
  CreateFolderTree(staging);
  int seeded = 0;
  {
    CUidlStore into(JoinPath(staging, kUidStoreName), false);
    for (const std::string& source : sources) {
      CUidlStore known(JoinPath(source, kUidStoreName), true);
      for (int row = 0; row < known.GetCount(); ++row) {
        CUidlRecord record = known.GetAt(row);
        if (record.IsDeleted()) continue;
        // Stored forms are at most kUidlStoredLength long, which the store keeps unchanged.
        const std::string uid = record.GetUidl();
        if (uid.empty() || into.Contains(uid)) continue;
        into.GetAt(into.AddRecord()).SetUidl(uid);
        ++seeded;
      }
    }
  }
  std::vector<std::string> files;
  DIR* dir = ::opendir(staging.c_str());
  if (dir == nullptr) ThrowErrno(errno, staging);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files.push_back(name);
  }
  ::closedir(dir);
  std::stable_partition(files.begin(), files.end(), [](const std::string& name) { return name != kUidStoreName; });
  // The folder's own store files, when it had any, are replaced: nothing may be read
  // through the mappings of the old ones.
  CFileMapping::ForgetFilesUnder(folder);
  for (const std::string& name : files) {
    const std::string to = JoinPath(folder, name);
    if (::rename(JoinPath(staging, name).c_str(), to.c_str()) != 0) ThrowErrno(errno, to);
  }
  (void)DeleteFolderTree(staging);
  return seeded;
}

}  // namespace

std::string HoldAccountsOfTheLogin(std::vector<CAccountInfo>& accounts, const std::string& login) {
  std::string held;
  for (CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty() || !SameLogin(account.LoginName, login)) continue;
    account.IsActive = 0;
    held += (held.empty() ? "" : ", ") + account.ListNames;
  }
  return held;
}

void SeedNewFolders(std::vector<CAccountInfo>& accounts, const std::string& root, std::set<std::string>& started,
                    std::set<std::string>& failed) {
  for (CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty()) continue;
    // A folder kept aside that is read again starts anew, its own UIDs kept beside those
    // of its login: what came while nobody read it here was downloaded, and answered,
    // elsewhere, or belongs to those who read it then.
    const bool comesBack = IsKeptAside(account.AccountFolder);
    if (!comesBack && PathExists(JoinPath(account.AccountFolder, kSeededName))) continue;
    try {
      CreateFolderTree(account.AccountFolder);
      // A folder an older version made has its store already: it is started.
      int seeded = 0;
      std::vector<std::string> sources;
      if (comesBack || !HasStoreFiles(account.AccountFolder)) {
        sources = FoldersOfTheLogin(account, accounts, root);
        // Who is owed what here is noted before the store is made: a kill in between
        // starts the folder again, and notes it again.
        StartingFolder start;
        start.given = KnownUids(sources);
        if (comesBack && HasStoreFiles(account.AccountFolder)) {
          start.ownBefore = KnownUids({account.AccountFolder});
          start.given.insert(start.ownBefore.begin(), start.ownBefore.end());
          InboxFolderRecord record;
          try {
            if (ReadInboxFolderRecord(account.AccountFolder, record) && record.recorded) start.readBefore = record.guids;
          } catch (const CException&) {
            // Nobody counts as having read it before: those who did are owed its messages
            // at most again, and their records stop a second answer.
          }
          sources.push_back(account.AccountFolder);
        }
        NoteOwedAtStart(account, start, root);
        seeded = SeedUidStore(account.AccountFolder, sources);
      }
      started.insert(ComparableFolderPath(account.AccountFolder));
      WriteTextFile("", JoinPath(account.AccountFolder, kSeededName));
      // Only once it is started anew: a kill before leaves it to start at the next look.
      if (comesBack) {
        ForgetServerReach(account.AccountFolder);
        UnmarkKeptAside(account.AccountFolder);
      }
      if (seeded == 0) continue;
      std::string from;
      for (const std::string& source : sources) from += (from.empty() ? "\"" : ", \"") + source + "\"";
      WriteEventLog(LOG_INFO, "The new inbox folder \"%s\" of autoresponder(s) %s starts with the %i UID(s) that the "
                              "inbox folder(s) %s of the login \"%s\" know: what was downloaded there is not "
                              "downloaded again.\n",
                    account.AccountFolder.c_str(), account.ListNames.c_str(), seeded, from.c_str(),
                    account.LoginName.c_str());
    } catch (const CException& error) {
      // The others of the login wait too: what they downloaded meanwhile would be among
      // the known UIDs the folder starts with once it can, and go unanswered here.
      const std::string held = HoldAccountsOfTheLogin(accounts, account.LoginName);
      // Its record stays as it was, so that its autoresponders still count as arriving.
      failed.insert(ComparableFolderPath(account.AccountFolder));
      WriteEventLog(LOG_ERROR, "The new inbox folder \"" + account.AccountFolder +
                                   "\" could not be given the known UIDs of the other inbox folders of its login: " +
                                   error.GetErrorMessage() + " The mail of autoresponder(s) " + held + " waits.\n");
      NotePassStepFailed();
    }
  }
}
