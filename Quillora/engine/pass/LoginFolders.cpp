// The inbox folders of each login; see LoginFolders.h.
#include "Quillora/engine/pass/LoginFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/receive/ServerReach.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";

void ReadRecord(LoginFolder& folder) {
  try {
    (void)ReadInboxFolderRecord(folder.path, folder.record);
  } catch (const CException& error) {
    // Its name still tells which login it belongs to, and so whose decision waits for it.
    folder.unreadable = error.GetErrorMessage();
    folder.record = {};
    (void)ParseInboxFolderName(GetFileName(folder.path), folder.record);
  }
  folder.login = folder.account != nullptr ? folder.account->LoginName : folder.record.login;
}

}  // namespace

std::vector<LoginFolder> ReadLoginFolders(std::vector<CAccountInfo>& accounts, const std::string& root) {
  std::vector<LoginFolder> folders;
  for (const std::string& name : InboxFolderNames(root)) {
    LoginFolder folder;
    folder.path = JoinPath(root, name);
    folder.account = AccountOfFolder(accounts, folder.path);
    ReadRecord(folder);
    folders.push_back(std::move(folder));
  }
  for (CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty()) continue;
    const std::string wanted = ComparableFolderPath(account.AccountFolder);
    if (std::any_of(folders.begin(), folders.end(),
                    [&wanted](const LoginFolder& folder) { return ComparableFolderPath(folder.path) == wanted; }))
      continue;
    LoginFolder folder;
    folder.path = account.AccountFolder;
    folder.account = &account;
    ReadRecord(folder);
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::map<std::string, std::vector<LoginFolder*>> FoldersByLogin(std::vector<LoginFolder>& folders,
                                                                const std::vector<CAccountInfo>& accounts) {
  std::map<std::string, std::vector<LoginFolder*>> byLogin;
  for (const CAccountInfo& account : accounts)
    if (!account.AccountFolder.empty()) (void)byLogin[ToLowerAscii(account.LoginName)];
  for (LoginFolder& folder : folders) {
    const std::string key = ToLowerAscii(folder.login);
    if (folder.account != nullptr || folder.record.recorded) {
      byLogin[key].push_back(&folder);
      continue;
    }
    // Known by its name alone: every login of the name's form.
    bool placed = false;
    for (auto& [login, members] : byLogin) {
      if (login != key && ToLowerAscii(MakeFolderName(login)) != key) continue;
      members.push_back(&folder);
      placed = true;
    }
    if (!placed) byLogin[key].push_back(&folder);
  }
  return byLogin;
}

std::map<std::string, std::int64_t> ReadingSince(const std::vector<LoginFolder>& folders) {
  std::map<std::string, std::int64_t> since;
  for (const LoginFolder& folder : folders) {
    if (folder.account == nullptr || !folder.record.recorded || !folder.unreadable.empty()) continue;
    struct stat record {};
    if (::stat(JoinPath(folder.path, kInboxFolderRecordName).c_str(), &record) != 0) continue;
    try {
      if (IsPathThere(JoinPath(folder.path, kKeptAsideName))) continue;
    } catch (const CException&) {
      continue;
    }
    const ServerReach reach = LastReached(folder.path);
    const std::int64_t reached =
        std::chrono::duration_cast<std::chrono::nanoseconds>(reach.reached.time_since_epoch()).count();
    const std::int64_t written = static_cast<std::int64_t>(record.st_mtim.tv_sec) * 1'000'000'000 + record.st_mtim.tv_nsec;
    if (!reach.reachedNoted || reached <= written) continue;
    for (const std::string& guid : folder.account->ListGuids) {
      const std::string key = ToLowerAscii(guid);
      if (std::find(folder.record.guids.begin(), folder.record.guids.end(), key) != folder.record.guids.end())
        since[key] = reached;
    }
  }
  return since;
}

const std::vector<std::string>& NamedBy(const InboxFolderRecord& record) {
  static const std::vector<std::string> nobody;
  return record.recorded ? record.guids : nobody;
}

UidSet LoginKnowledge::Everything() const {
  UidSet everything;
  for (const auto& [path, folder] : known) everything.insert(folder.uids.begin(), folder.uids.end());
  return everything;
}

std::vector<OtherFolder> LoginKnowledge::OthersThan(const std::string& path) const {
  std::vector<OtherFolder> theirs;
  for (const auto& [at, other] : others)
    if (at != path) theirs.push_back(other);
  return theirs;
}

LoginKnowledge ReadLoginKnowledge(const std::vector<LoginFolder*>& folders) {
  LoginKnowledge knowledge;
  for (const LoginFolder* folder : folders) {
    if (!folder->unreadable.empty()) throw CVekException(folder->unreadable);
    LoginKnowledge::Known& known = knowledge.known[folder->path];
    const std::string store = JoinPath(folder->path, kUidStoreName);
    known.hasStore = IsPathThere(store);
    known.uids = ReadKnownUidls(store);
    known.owed = ReadOwedUids(folder->path);
    if (folder->record.recorded) knowledge.others[folder->path] = {folder->record.guids, known.uids, known.owed};
  }
  return knowledge;
}
