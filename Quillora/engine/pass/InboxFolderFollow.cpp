// Inbox folders that follow their autoresponders; see InboxFolderFollow.h.
#include "Quillora/engine/pass/InboxFolderFollow.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";
constexpr const char* kTrashName = ".Trash";
// Copies on their way to another folder, made and marked here before they move there in
// one rename; what a kill leaves in it never reached that folder and goes.
constexpr const char* kFollowingName = ".Following";

std::string Comparable(const std::string& path) { return ToLowerAscii(GetFullPath(path)); }

// The real folders (no links, no dot names) directly inside the folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (!name.empty() && name[0] != '.' &&
        ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool UsesGuid(const CAccountInfo& account, const std::string& guid) {
  return std::any_of(account.ListGuids.begin(), account.ListGuids.end(),
                     [&](const std::string& own) { return ToLowerAscii(own) == guid; });
}

// "<login>@<server>" and " - {GUID}" when the inbox is not shared; a login may hold "@".
bool ParseInboxFolderName(std::string name, InboxFolderRecord& record) {
  const size_t dash = name.rfind(" - ");
  if (dash != std::string::npos && IsGuidText(name.substr(dash + 3))) {
    record.guids.push_back(ToLowerAscii(name.substr(dash + 3)));
    name.resize(dash);
  }
  const size_t at = name.rfind('@');
  if (at == std::string::npos) return false;
  record.login = name.substr(0, at);
  record.server = name.substr(at + 1);
  return true;
}

// Whether the account's folder is named with a GUID (its inbox is not shared).
bool ReadsAsUnshared(const CAccountInfo& account) {
  InboxFolderRecord named;
  return ParseInboxFolderName(GetFileName(account.AccountFolder), named) && !named.guids.empty();
}

std::vector<std::string> Addresses(const std::string& host) {
  std::vector<std::string> found;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return found;
  for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
      found.emplace_back(text);
  }
  ::freeaddrinfo(list);
  return found;
}

// Commits finished and undo records taken back, as the rules step does at its start.
bool Settle(const std::string& folder) {
  try {
    return FinishInterruptedCommits(folder) && !HasProspectUndoRecords(folder);
  } catch (const CException& error) {
    WriteEventLog(LOG_ERROR, error.GetErrorMessage() + "\n");
    return false;
  }
}

// Whether the folder holds what belongs to its mailbox: trashed messages or known UIDs.
bool HoldsMailboxState(const std::string& folder) {
  if (!IsQueueFolderEmpty(JoinPath(folder, kTrashName))) return true;
  const std::string store = JoinPath(folder, kUidStoreName);
  if (!PathExists(store)) return false;
  CUidlStore uids(store, false);
  for (int row = 0; row < uids.GetCount(); ++row)
    if (!uids.GetAt(row).IsDeleted()) return true;
  return false;
}

// The source's known UIDs added to the target's store.
void MergeUidStore(const std::string& source, const std::string& target) {
  const std::string from = JoinPath(source, kUidStoreName);
  if (!PathExists(from)) return;
  CreateFolderTree(target);
  CUidlStore known(from, false);
  CUidlStore into(JoinPath(target, kUidStoreName), false);
  for (int row = 0; row < known.GetCount(); ++row) {
    CUidlRecord record = known.GetAt(row);
    if (record.IsDeleted()) continue;
    const std::string uid = record.GetUidl();
    // Stored forms are at most kUidlStoredLength long, which the target stores unchanged.
    if (!uid.empty() && !into.Contains(uid)) into.GetAt(into.AddRecord()).SetUidl(uid);
  }
}

// The queued messages of source (its batch folders) given to target's batch folders:
// moved, or copied through the staging folder; marked for another mailbox when asked. The
// number given.
int GiveMessages(const std::string& source, const std::string& target, bool marked, bool move,
                  const std::string& staging) {
  std::vector<std::string> files;
  {
    SendDaemon::CMessageIterator messages;
    std::string path;
    if (messages.Initialize(source) && messages.MoveFirst()) {
      do {
        if (messages.GetCurrentMessage(path)) files.push_back(path);
      } while (messages.MoveNext());
    }
  }
  if (files.empty()) return 0;
  CreateFolderTree(target);
  std::vector<std::string> batches;
  SendDaemon::ListBatchFolders(target, true, batches);
  int index = 0;
  for (const std::string& file : files) {
    std::string given = file;
    if (!move) {
      CreateFolderTree(staging);
      if (!SendDaemon::CopyMessageToFolder(file, staging, given)) ThrowLastError();
    }
    // Marked before it moves: the target never holds it unmarked.
    if (marked && !MarkFromAnotherMailbox(given)) ThrowLastError();
    if (!SendDaemon::QueueMessageFile(given, target, true, index, batches)) ThrowLastError();
  }
  return static_cast<int>(files.size());
}

// Gives a settled folder's content to the accounts its autoresponders went to. True when
// the folder, used by no account, must stay for what it holds of its own mailbox.
bool GiveToTargets(const std::string& folder, const InboxFolderRecord& record, bool used,
                   const std::vector<const CAccountInfo*>& targets) {
  const std::string staging = JoinPath(folder, kFollowingName);
  if (PathExists(staging)) DeleteFolderTree(staging);
  bool sameMailbox = false;
  for (size_t i = 0; i < targets.size(); ++i) {
    const CAccountInfo& target = *targets[i];
    const bool same = IsSameMailbox(record.server, record.login, target.HostAddress, target.LoginName);
    const bool move = !used && i + 1 == targets.size();
    if (same && !used && targets.size() == 1 && !PathExists(target.AccountFolder)) {
      if (::rename(folder.c_str(), target.AccountFolder.c_str()) != 0) {
        PlatformErrorFromErrno(errno, true);
        ThrowSaveFileError(target.AccountFolder);
      }
      WriteEventLog(LOG_INFO, "The inbox folder \"" + folder + "\" follows autoresponder(s) " + target.ListNames +
                                  " to the same mailbox under its new name: \"" + target.AccountFolder + "\".\n");
      return false;
    }
    int trashed = 0;
    if (same) {
      MergeUidStore(folder, target.AccountFolder);
      trashed = GiveMessages(JoinPath(folder, kTrashName), JoinPath(target.AccountFolder, kTrashName), false, move,
                             staging);
      sameMailbox = true;
    }
    const int waiting = GiveMessages(folder, target.AccountFolder, !same, move, staging);
    // A folder kept for its own mailbox meets its departed autoresponders at every pass:
    // only what was handed on is told.
    if (same || waiting > 0)
      WriteEventLog(LOG_INFO, "The inbox folder \"%s\" gave %i message(s) to process%s to the inbox folder \"%s\" "
                              "of autoresponder(s) %s%s.\n",
                    folder.c_str(), waiting, same ? "" : " (marked: from another mailbox)",
                    target.AccountFolder.c_str(), target.ListNames.c_str(),
                    same ? (", with " + std::to_string(trashed) + " trashed message(s) and its known UIDs (the same "
                                                                    "mailbox)")
                               .c_str()
                         : "");
  }
  if (PathExists(staging)) DeleteFolderTree(staging);
  return !used && !sameMailbox && HoldsMailboxState(folder);
}

}  // namespace

bool ReadInboxFolderRecord(const std::string& folder, InboxFolderRecord& record) {
  record = {};
  std::string text;
  if (TryReadTextFile(JoinPath(folder, kInboxFolderRecordName), text)) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::string key = line.substr(0, space), value = line.substr(space + 1);
      if (key == "server")
        record.server = value;
      else if (key == "login")
        record.login = value;
      else if (key == "guid" && IsGuidText(value))
        record.guids.push_back(ToLowerAscii(value));
    }
    record.recorded = true;
    return !record.server.empty();
  }
  return ParseInboxFolderName(GetFileName(folder), record);
}

void WriteInboxFolderRecord(const CAccountInfo& account) {
  std::string text = "server " + account.HostAddress + "\nlogin " + account.LoginName + "\n";
  for (const std::string& guid : account.ListGuids) text += "guid " + guid + "\n";
  CreateFolderTree(account.AccountFolder);
  const std::string path = JoinPath(account.AccountFolder, kInboxFolderRecordName);
  std::string stored;
  if (TryReadTextFile(path, stored) && stored == text) return;  // most passes change nothing
  // Replaced in one rename: a kill never leaves half a record.
  if (WriteMessageFileText(path, text) != FileWriteResult::Written) ThrowSaveFileError(path);
}

bool IsSameMailbox(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                   const std::string& loginB) {
  if (ToLowerAscii(loginA) != ToLowerAscii(loginB)) return false;
  if (ToLowerAscii(serverA) == ToLowerAscii(serverB)) return true;
  // A name that does not resolve now proves nothing: not taken for the same server.
  const std::vector<std::string> a = Addresses(serverA), b = Addresses(serverB);
  return std::any_of(a.begin(), a.end(), [&](const std::string& address) {
    return std::find(b.begin(), b.end(), address) != b.end();
  });
}

bool FollowInboxFolders(std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                        std::vector<std::string>& kept) {
  const std::string root = GetFullPath(mailFolder);
  // Used folders whose departed autoresponders wait: their records keep naming them.
  std::set<std::string> waiting;
  for (const std::string& name : FolderNames(root)) {
    if (IsStopRequested()) return false;
    const std::string folder = JoinPath(root, name);
    const auto own = std::find_if(accounts.begin(), accounts.end(), [&](const CAccountInfo& account) {
      return !account.AccountFolder.empty() && Comparable(account.AccountFolder) == Comparable(folder);
    });
    const bool used = own != accounts.end();
    InboxFolderRecord record;
    (void)ReadInboxFolderRecord(folder, record);
    // The accounts that the folder's autoresponders use now, other than its own.
    std::vector<CAccountInfo*> targets;
    for (const std::string& guid : record.guids) {
      if (used && UsesGuid(*own, guid)) continue;
      for (CAccountInfo& account : accounts) {
        if ((used && &account == &*own) || account.AccountFolder.empty() || !UsesGuid(account, guid)) continue;
        if (std::find(targets.begin(), targets.end(), &account) == targets.end()) targets.push_back(&account);
      }
    }
    // A shared folder of an older version: the shared accounts of its mailbox.
    if (!used && !record.recorded && record.guids.empty() && !record.server.empty()) {
      for (CAccountInfo& account : accounts) {
        if (!account.AccountFolder.empty() && !ReadsAsUnshared(account) &&
            IsSameMailbox(record.server, record.login, account.HostAddress, account.LoginName))
          targets.push_back(&account);
      }
    }
    if (targets.empty()) {
      // No live autoresponder's folder: removed once settled, never with records left.
      if (!used && !Settle(folder)) {
        WriteEventLog(LOG_WARNING, "The inbox folder \"" + folder +
                                       "\" is no longer used but stays until its interrupted commits are "
                                       "settled.\n");
        kept.push_back(folder);
      }
      continue;
    }
    std::string names;
    for (const CAccountInfo* target : targets) names += (names.empty() ? "" : ", ") + target->ListNames;
    const auto wait = [&] {
      for (CAccountInfo* target : targets) target->IsActive = 0;
      if (used)
        waiting.insert(Comparable(folder));
      else
        kept.push_back(folder);
      WriteEventLog(LOG_WARNING, "The mail of autoresponder(s) " + names +
                                     " waits for the next pass: its former inbox folder \"" + folder +
                                     "\" could not be settled and handed on yet.\n");
    };
    if (!Settle(folder)) {
      wait();
      continue;
    }
    try {
      std::vector<const CAccountInfo*> givenTo(targets.begin(), targets.end());
      if (GiveToTargets(folder, record, used, givenTo)) kept.push_back(folder);
    } catch (const CException& error) {
      WriteEventLog(LOG_ERROR, error.GetErrorMessage() + "\n");
      wait();
    }
  }
  for (const CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty() || waiting.count(Comparable(account.AccountFolder)) != 0) continue;
    try {
      WriteInboxFolderRecord(account);
    } catch (const CException& error) {
      // Without its record, the folder is known by its name only when it changes next.
      WriteEventLog(LOG_WARNING, error.GetErrorMessage() + "\n");
    }
  }
  return !IsStopRequested();
}
