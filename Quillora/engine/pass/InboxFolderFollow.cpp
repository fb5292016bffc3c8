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
#include "Quillora/Shared/Mime/MimeHeader.h"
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
#include "Quillora/engine/receive/HeldDownload.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/worker/ProcessingPass.h"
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

// Commits finished and undo records taken back, as the rules step does at its start;
// false while they must wait (the window holds the prospects). Failures raise CException.
bool SettleRecords(const std::string& folder) {
  return FinishInterruptedCommits(folder) && !HasProspectUndoRecords(folder);
}

// The records settled, and then the downloads that a killed pass left in the folder's
// ".Receiving" finished with the account, whose outbox takes a too-large reply: such a
// message came before the change and belongs with the others to process, and a folder
// merged into another or removed would lose it. Failures raise CException.
bool Settle(const std::string& folder, const CAccountInfo& account) {
  if (!SettleRecords(folder)) return false;
  CAccountInfo former = account;
  former.AccountFolder = folder;
  if (!Engine::FinishHeldDownloads(former)) ThrowLastError();
  return true;
}

// A hand-on that failed: the pass ends with errors (the accounts' wait is told apart).
void ReportHandOnFailure(const CException& error) {
  WriteEventLog(LOG_ERROR, error.GetErrorMessage() + "\n");
  NotePassStepFailed();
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

// The queued files of a folder (its batch folders).
std::vector<std::string> QueuedFiles(const std::string& folder) {
  std::vector<std::string> files;
  SendDaemon::CMessageIterator messages;
  std::string path;
  if (messages.Initialize(folder) && messages.MoveFirst()) {
    do {
      if (messages.GetCurrentMessage(path)) files.push_back(path);
    } while (messages.MoveNext());
  }
  return files;
}

// A message to process in a folder that is handed on.
struct WaitingMessage {
  std::string path;
  // Downloaded (DownloadPrefix.h), else queued by the program itself: a broadcast, a test
  // copy, an opt-in confirmation of an import (PublishedMessages.h).
  bool downloaded = false;
  std::string guid;  // of the autoresponder a queued message is published to, lower case
};

// The folder's messages to process, told apart as the rules step tells them. A message
// that cannot be read fails the hand-on: it is not known how it may go.
std::vector<WaitingMessage> WaitingMessages(const std::string& folder) {
  std::vector<WaitingMessage> waiting;
  for (const std::string& path : QueuedFiles(folder)) {
    CMimeHeader header;
    if (!header.LoadFromFile(path)) ThrowLastError();
    waiting.push_back({path, IsDownloadedHeader(header), ToLowerAscii(TrimText(header.GetHeader(kListGuidHeader)))});
  }
  return waiting;
}

// Files given to the batch folders of one folder, in the order given: moved, or copied
// through the staging folder; a file marked for another mailbox is marked before it
// arrives, so the folder never holds it unmarked. Failures raise CException.
class CFolderIntake {
 public:
  CFolderIntake(std::string folder, std::string staging) : m_folder(std::move(folder)), m_staging(std::move(staging)) {}

  void Give(const std::string& file, bool marked, bool move) {
    if (!m_opened) {
      CreateFolderTree(m_folder);
      SendDaemon::ListBatchFolders(m_folder, true, m_batches);
      m_opened = true;
    }
    std::string given = file;
    if (!move) {
      CreateFolderTree(m_staging);
      if (!SendDaemon::CopyMessageToFolder(file, m_staging, given)) ThrowLastError();
    }
    if (marked && !MarkFromAnotherMailbox(given)) ThrowLastError();
    if (!SendDaemon::QueueMessageFile(given, m_folder, true, m_index, m_batches)) ThrowLastError();
    ++m_given;
    if (marked) ++m_marked;
  }
  int Given() const { return m_given; }
  int Marked() const { return m_marked; }

 private:
  std::string m_folder;
  std::string m_staging;
  bool m_opened = false;
  std::vector<std::string> m_batches;
  int m_index = 0;
  int m_given = 0;
  int m_marked = 0;
};

// Gives a settled folder's content to the accounts its autoresponders went to: the first
// whole ones take what the folder holds of its mailbox, the others (those found only as
// the accounts of messages published in a folder without a record) those messages alone.
// True when the folder, used by no account, must stay for what it holds of its own
// mailbox.
bool GiveToTargets(const std::string& folder, const InboxFolderRecord& record, bool used,
                   const std::vector<const CAccountInfo*>& targets, size_t whole) {
  const std::string staging = JoinPath(folder, kFollowingName);
  if (PathExists(staging)) DeleteFolderTree(staging);
  // Who takes each message to process. A downloaded one: every whole target, and the mark
  // when it goes to another mailbox, whose UIDs it does not name. A message the program
  // queued itself names no mailbox's message: it goes unmarked, to the account of the
  // autoresponder it was published to, the one account that sends it; marked, it would
  // pass for received mail and be answered as such. One whose autoresponder uses none of
  // the targets stays with the folder's own account, or, when no account uses the folder,
  // goes to every whole target, whose rules step says why nothing is sent for it.
  const std::vector<WaitingMessage> waiting = WaitingMessages(folder);
  std::vector<std::vector<size_t>> takers(waiting.size());
  std::vector<bool> stays(waiting.size(), false);  // the folder keeps the message, the takers copies
  for (size_t m = 0; m < waiting.size(); ++m) {
    const WaitingMessage& message = waiting[m];
    for (size_t t = 0; t < targets.size(); ++t)
      if (message.downloaded ? t < whole : UsesGuid(*targets[t], message.guid)) takers[m].push_back(t);
    if (takers[m].empty() && !used)
      for (size_t t = 0; t < whole; ++t) takers[m].push_back(t);
    stays[m] = used && (message.downloaded || takers[m].empty());
  }
  bool sameMailbox = false;
  for (size_t i = 0; i < targets.size(); ++i) {
    const CAccountInfo& target = *targets[i];
    // Of the mailbox, a target that is not whole takes nothing.
    const bool same =
        i < whole && IsSameMailbox(record.server, record.login, target.HostAddress, target.LoginName);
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
      CFolderIntake trash(JoinPath(target.AccountFolder, kTrashName), staging);
      const bool move = !used && i + 1 == whole;
      for (const std::string& file : QueuedFiles(JoinPath(folder, kTrashName))) trash.Give(file, false, move);
      trashed = trash.Given();
      sameMailbox = true;
    }
    CFolderIntake intake(target.AccountFolder, staging);
    for (size_t m = 0; m < waiting.size(); ++m) {
      if (std::find(takers[m].begin(), takers[m].end(), i) == takers[m].end()) continue;
      // Moved to its last taker, unless the folder keeps it.
      intake.Give(waiting[m].path, !same && waiting[m].downloaded, !stays[m] && takers[m].back() == i);
    }
    if (i >= whole) {
      if (intake.Given() > 0)
        WriteEventLog(LOG_INFO, "The inbox folder \"%s\" gave %i message(s) published to autoresponder(s) %s to its "
                                "inbox folder \"%s\".\n",
                      folder.c_str(), intake.Given(), target.ListNames.c_str(), target.AccountFolder.c_str());
      continue;
    }
    // A folder kept for its own mailbox meets its departed autoresponders at every pass:
    // only what was handed on is told.
    if (same || intake.Given() > 0)
      WriteEventLog(LOG_INFO, "The inbox folder \"%s\" gave %i message(s) to process%s to the inbox folder \"%s\" "
                              "of autoresponder(s) %s%s.\n",
                    folder.c_str(), intake.Given(),
                    same ? "" : (" (" + std::to_string(intake.Marked()) + " marked: from another mailbox)").c_str(),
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
  const std::string path = JoinPath(folder, kInboxFolderRecordName);
  // A record that is there but cannot be read says nothing of the folder: its name would
  // tell only what the folder was made for, not whose it is now.
  if (PathExists(path)) {
    std::istringstream lines(ReadTextFile(path));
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
    // Whose the folder or its messages are cannot be told: it stays as it is, its record
    // too, and the pass ends with errors.
    const auto keepAsItIs = [&](const CException& error) {
      ReportHandOnFailure(error);
      if (used)
        waiting.insert(Comparable(folder));
      else
        kept.push_back(folder);
    };
    InboxFolderRecord record;
    try {
      (void)ReadInboxFolderRecord(folder, record);
    } catch (const CException& error) {
      keepAsItIs(error);
      continue;
    }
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
    // A folder without a record (an older version's, or one the window made for what it
    // published before any pass ran) does not name every autoresponder that used it; the
    // messages published in it name theirs, and go to them.
    const size_t whole = targets.size();
    if (!record.recorded) {
      try {
        for (const WaitingMessage& message : WaitingMessages(folder)) {
          if (message.downloaded || (used && UsesGuid(*own, message.guid))) continue;
          for (CAccountInfo& account : accounts) {
            if ((used && &account == &*own) || account.AccountFolder.empty() || !UsesGuid(account, message.guid))
              continue;
            if (std::find(targets.begin(), targets.end(), &account) == targets.end()) targets.push_back(&account);
          }
        }
      } catch (const CException& error) {
        keepAsItIs(error);
        continue;
      }
    }
    if (targets.empty()) {
      // No live autoresponder's folder: removed once settled, never with records left.
      if (used) continue;
      bool settled = false;
      try {
        settled = SettleRecords(folder);
      } catch (const CException& error) {
        ReportHandOnFailure(error);
      }
      if (!settled) {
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
    try {
      if (!Settle(folder, used ? *own : *targets.front())) {
        wait();
        continue;
      }
      std::vector<const CAccountInfo*> givenTo(targets.begin(), targets.end());
      if (GiveToTargets(folder, record, used, givenTo, whole)) kept.push_back(folder);
    } catch (const CException& error) {
      ReportHandOnFailure(error);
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
