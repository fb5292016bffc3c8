// Inbox folders kept aside; see KeptAside.h.
#include "Quillora/engine/receive/KeptAside.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/AbsentReaders.h"
#include "Quillora/engine/receive/BatchListing.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/FileMapping.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";

[[noreturn]] void ThrowErrno(int error, const std::string& path) {
  PlatformErrorFromErrno(error, true);
  ThrowSaveFileError(path);
}

// Whether the folder knows a UID that the listing holds.
bool KnowsAListedUid(const std::string& folder, const std::unordered_set<std::string>& listed) {
  const std::string store = JoinPath(folder, kUidStoreName);
  if (!PathExists(store)) return false;
  CUidlStore known(store, true);
  for (int row = 0; row < known.GetCount(); ++row) {
    CUidlRecord record = known.GetAt(row);
    if (!record.IsDeleted() && listed.count(record.GetUidl()) != 0) return true;
  }
  return false;
}

// The folder's store files ("UIDL.DAT" and its companions) gone. Failures raise CException.
void RemoveUidStore(const std::string& folder) {
  CFileMapping::ForgetFilesUnder(folder);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) ThrowErrno(errno, folder);
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(kUidStoreName, 0) == 0) files.push_back(JoinPath(folder, name));
  }
  ::closedir(dir);
  // The store's own file last: a folder whose store lost a companion only is still one
  // that knows UIDs, and is adopted again.
  std::stable_partition(files.begin(), files.end(),
                        [](const std::string& file) { return GetFileName(file) != kUidStoreName; });
  for (const std::string& file : files)
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, file);
}

// The folder's trashed messages into the account's trash, each marked as from another
// mailbox unless the folder's names are the account's; then its known UIDs. Failures raise
// CException; what moved stays moved, and the rest follows at the next download.
int Adopt(const std::string& folder, const InboxFolderRecord& mailbox, const CAccountInfo& account,
          bool standsForAwayReaders) {
  // Taken in part, the messages of a batch it cannot list would stay behind, never deleted.
  const std::string unlisted = UnlistedFolder(JoinPath(folder, ".Trash"));
  if (!unlisted.empty()) throw CVekException(unlisted);
  const bool sameNames = SameMailboxNames(mailbox.server, mailbox.login, account.HostAddress, account.LoginName);
  SendDaemon::CBatchFolder trash;
  if (!trash.Open(JoinPath(account.AccountFolder, ".Trash"))) ThrowLastError();
  std::vector<std::string> files;
  SendDaemon::CMessageIterator trashed;
  std::string path;
  if (trashed.Initialize(JoinPath(folder, ".Trash")) && trashed.MoveFirst()) {
    do {
      if (trashed.GetCurrentMessage(path)) files.push_back(path);
    } while (trashed.MoveNext());
  }
  for (const std::string& file : files) {
    if (!sameNames && !MarkFromAnotherMailbox(file, mailbox.server, mailbox.login)) ThrowLastError();
    if (!trash.AddMessage(file, true, true)) ThrowLastError();
  }
  if (standsForAwayReaders) return static_cast<int>(files.size());
  RemoveUidStore(folder);
  // Read again one day, the folder starts anew, as any new folder of its login.
  const std::string seeded = JoinPath(folder, kSeededName);
  if (::unlink(seeded.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, seeded);
  UnmarkKeptAside(folder);
  return static_cast<int>(files.size());
}

}  // namespace

bool IsKeptAside(const std::string& folder) { return PathExists(JoinPath(folder, kKeptAsideName)); }

bool MarkKeptAside(const std::string& folder) {
  if (IsKeptAside(folder)) return false;
  WriteTextFile("", JoinPath(folder, kKeptAsideName));
  return true;
}

void UnmarkKeptAside(const std::string& folder) {
  const std::string marker = JoinPath(folder, kKeptAsideName);
  if (::unlink(marker.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, marker);
}

void AdoptKeptAsideFolders(const CAccountInfo& account, const std::map<int, std::string>& listing,
                           const CReadersNow& readers) {
  if (account.AccountFolder.empty()) return;
  const std::string root = GetFolderPath(account.AccountFolder);
  std::unordered_set<std::string> listed;
  for (const std::string& name : InboxFolderNames(root)) {
    const std::string folder = JoinPath(root, name);
    if (ComparableFolderPath(folder) == ComparableFolderPath(account.AccountFolder) || !IsKeptAside(folder)) continue;
    try {
      InboxFolderRecord mailbox;
      if (!ReadInboxFolderRecord(folder, mailbox) || !SameLogin(mailbox.login, account.LoginName)) continue;
      if (listed.empty())
        for (const auto& [number, uid] : listing) listed.insert(StoredUidlForm(uid));
      if (!KnowsAListedUid(folder, listed)) continue;
      const bool stays = !AwayFrom(mailbox.guids, mailbox.login, readers).empty() ||
                         !OwedAwayFrom(ReadOwedUids(folder), mailbox.login, readers).empty();
      const int moved = Adopt(folder, mailbox, account, stays);
      if (stays && moved == 0) continue;
      WriteEventLog(LOG_INFO,
                    "The POP3 server \"%s\" lists messages that the inbox folder \"%s\", kept aside, knows: it is "
                    "the same mailbox. Its %i answered message(s) join the trash of autoresponder(s) %s, and the "
                    "folder %s.\n",
                    account.HostAddress.c_str(), folder.c_str(), moved, account.ListNames.c_str(),
                    stays ? "stays for the autoresponders that read another login for now" : "goes");
    } catch (const CException& error) {
      WriteEventLog(LOG_WARNING, "The inbox folder \"" + folder +
                                     "\", kept aside, could not give its answered messages to autoresponder(s) " +
                                     account.ListNames + ": " + error.GetErrorMessage() +
                                     " It tries again at the next download.\n");
    }
  }
}
