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

std::int64_t Nanoseconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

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
  const ServerReach reach = LastReached(folder.path);
  folder.listed = reach.reachedNoted ? Nanoseconds(reach.reached) : 0;
  folder.taken = reach.noted ? Nanoseconds(reach.since) : 0;
}

// The file's modification time in nanoseconds since 1970; false when it cannot be told.
bool ModifiedAt(const std::string& path, std::int64_t& time) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  time = static_cast<std::int64_t>(file.st_mtim.tv_sec) * 1'000'000'000 + file.st_mtim.tv_nsec;
  return true;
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
  // Each readable folder's last sign of the autoresponders its record names: the latest of
  // its record's writing, its start (or restart on a return from aside) and its server's
  // reach.
  struct Signs {
    const LoginFolder* folder = nullptr;
    std::int64_t written = 0, latest = 0;
  };
  std::vector<Signs> signs;
  for (const LoginFolder& folder : folders) {
    if (!folder.record.recorded || !folder.unreadable.empty()) continue;
    Signs sign;
    sign.folder = &folder;
    if (!ModifiedAt(JoinPath(folder.path, kInboxFolderRecordName), sign.written)) continue;
    std::int64_t started = 0;
    (void)ModifiedAt(JoinPath(folder.path, kSeededName), started);
    sign.latest = std::max({sign.written, started, folder.listed});
    signs.push_back(sign);
  }
  // A reach counts for an autoresponder only when it is the latest sign of it anywhere: a
  // folder of another login that named it later (it came back there, or read there since)
  // tells that this reach is of an earlier stint, though nothing here could be marked when
  // it left (a folder that could not be written keeps its old record, notes and all).
  const auto latestElsewhere = [&signs](const std::string& guid, const LoginFolder* here) {
    std::int64_t latest = 0;
    for (const Signs& other : signs) {
      if (other.folder == here) continue;
      const std::vector<std::string>& named = other.folder->record.guids;
      if (std::find(named.begin(), named.end(), guid) != named.end()) latest = std::max(latest, other.latest);
    }
    return latest;
  };
  std::map<std::string, std::int64_t> since;
  for (const Signs& sign : signs) {
    const LoginFolder& folder = *sign.folder;
    if (folder.account == nullptr || folder.listed <= sign.written) continue;
    try {
      if (IsPathThere(JoinPath(folder.path, kKeptAsideName))) continue;
    } catch (const CException&) {
      continue;
    }
    for (const std::string& guid : folder.account->ListGuids) {
      const std::string key = ToLowerAscii(guid);
      if (std::find(folder.record.guids.begin(), folder.record.guids.end(), key) == folder.record.guids.end())
        continue;
      if (folder.listed > latestElsewhere(key, &folder)) since[key] = folder.listed;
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
