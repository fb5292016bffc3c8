// The look at the inbox folders; see InboxFolderFollow.h.
#include "Quillora/engine/pass/InboxFolderFollow.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <set>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/pass/FolderMessages.h"
#include "Quillora/engine/pass/HandOnPlan.h"
#include "Quillora/engine/pass/MessageFate.h"
#include "Quillora/engine/pass/LoginDecision.h"
#include "Quillora/engine/receive/AbsentReaders.h"
#include "Quillora/engine/receive/BatchListing.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/HeldDownload.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/TypedTable.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";
constexpr const char* kTrashName = ".Trash";
// Where a download waits until it is complete (HeldDownload.h).
constexpr const char* kHoldName = ".Receiving";

bool KnowsAnyUid(const std::string& folder) {
  const std::string store = JoinPath(folder, kUidStoreName);
  if (!PathExists(store)) return false;
  CUidlStore uids(store, true);
  for (int row = 0; row < uids.GetCount(); ++row)
    if (!uids.GetAt(row).IsDeleted()) return true;
  return false;
}

// Whether the folder holds what belongs to its mailbox: answered messages due for
// deletion on its server, or known UIDs.
bool HoldsMailboxState(const std::string& folder) {
  return !IsQueueFolderEmpty(JoinPath(folder, kTrashName)) || KnowsAnyUid(folder);
}

// Interrupted commits finished and undo records taken back, as the rules step does at its
// start; false while they must wait (the window holds the prospects). Failures raise
// CException.
bool SettleRecords(const std::string& folder) {
  return FinishInterruptedCommits(folder) && !HasProspectUndoRecords(folder);
}

// Whether a download that a killed pass left waits in the folder's hold.
bool HoldsDownloads(const std::string& folder) {
  const std::string hold = JoinPath(folder, kHoldName);
  DIR* dir = ::opendir(hold.c_str());
  if (dir == nullptr) return errno != ENOENT;
  bool held = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") held = true;
  }
  ::closedir(dir);
  return held;
}

// The account whose outbox takes a too-large reply of a download that a killed pass left
// in a folder no account reads: one of those its record names, else one of its login.
const CAccountInfo* ReplyAccount(const std::vector<CAccountInfo>& accounts, const InboxFolderRecord& record) {
  for (const std::string& guid : record.guids)
    if (const CAccountInfo* account = AccountOfAutoresponder(accounts, guid)) return account;
  for (const CAccountInfo& account : accounts)
    if (!account.AccountFolder.empty() && SameLogin(account.LoginName, record.login)) return &account;
  return nullptr;
}

// The copy of a downloaded message that goes to the target: marked as from another
// mailbox when the target reads other names than the folder it comes from, unmarked when
// it comes back to the very names its mark gives, and naming its owners there. Failures
// raise CException.
void MakeHandedCopy(const std::string& path, const WaitingMessage& message, const FolderInView& from,
                    const CAccountInfo& target, const std::vector<std::string>& owners) {
  const std::optional<OtherMailboxMark> mark = ReadOtherMailboxMark(message.uid);
  if (mark) {
    if (!mark->server.empty() &&
        SameMailboxNames(mark->server, mark->login, target.HostAddress, target.LoginName) &&
        !UnmarkFromAnotherMailbox(path))
      ThrowLastError();
  } else if (!SameMailboxNames(from.server, from.login, target.HostAddress, target.LoginName) &&
             !MarkFromAnotherMailbox(path, from.server, from.login)) {
    ThrowLastError();
  }
  if (!WriteAnswerBy(path, owners)) ThrowLastError();
}

class CInboxLook {
 public:
  CInboxLook(std::vector<CAccountInfo>& accounts, std::string root, std::vector<std::string>& kept,
             std::vector<std::string>& removable)
      : m_accounts(accounts), m_root(std::move(root)), m_kept(kept), m_removable(removable) {}

  bool Run() {
    // Folders that cannot be seen may hold anyone's share: every account waits.
    std::string unseen;
    if (!CanListInboxFolders(m_root, unseen)) {
      std::string waiting;
      for (CAccountInfo& account : m_accounts) {
        if (account.AccountFolder.empty()) continue;
        account.IsActive = 0;
        waiting += (waiting.empty() ? "" : ", ") + account.ListNames;
      }
      Failed("The inbox folders cannot be listed: " + AsSentence(unseen) +
             " Nothing is downloaded, answered or deleted from any server until they can be. The mail of "
             "autoresponder(s) " + waiting + " waits.");
      return !IsStopRequested();
    }
    for (const std::string& name : InboxFolderNames(m_root)) m_pending.push_back(JoinPath(m_root, name));
    while (!m_pending.empty()) {
      if (IsStopRequested()) return false;
      const std::string folder = m_pending.front();
      m_pending.pop_front();
      if (IsDirectory(folder)) LookAt(folder);
    }
    // A login that waits keeps its unused folders too: their records tell who read its
    // mailbox, which the next look asks again.
    const std::set<std::string> waiting = DecideEveryLogin(m_accounts, m_root, m_toKeepAside, m_readersNow);
    std::erase_if(m_removable,
                  [&waiting](const std::string& folder) { return waiting.count(ComparableFolderPath(folder)) != 0; });
    return !IsStopRequested();
  }

 private:
  void Forget(const std::string& folder) {
    std::erase_if(m_removable, [&](const std::string& listed) {
      return ComparableFolderPath(listed) == ComparableFolderPath(folder);
    });
    std::erase_if(m_kept, [&](const std::string& listed) {
      return ComparableFolderPath(listed) == ComparableFolderPath(folder);
    });
    std::erase_if(m_toKeepAside, [&](const FolderToKeepAside& listed) {
      return ComparableFolderPath(listed.folder) == ComparableFolderPath(folder);
    });
  }

  // A folder that a finished hand-on gave to is looked at (again): what it holds now may
  // belong elsewhere.
  void LookAgain(const std::string& reached) {
    if (ComparableFolderPath(GetFolderPath(reached)) != ComparableFolderPath(m_root)) return;
    const std::string again = JoinPath(m_root, GetFileName(reached));
    Forget(again);
    const auto queued = [&](const std::string& listed) {
      return ComparableFolderPath(listed) == ComparableFolderPath(again);
    };
    if (std::none_of(m_pending.begin(), m_pending.end(), queued)) m_pending.push_back(again);
  }

  void Failed(const std::string& text) {
    WriteEventLog(LOG_ERROR, text + "\n");
    NotePassStepFailed();
  }

  void LookAt(const std::string& folder) {
    Forget(folder);
    CAccountInfo* own = AccountOfFolder(m_accounts, folder);
    try {
      for (const std::string& reached : FinishInterruptedHandOn(folder)) LookAgain(reached);
    } catch (const CException& error) {
      Failed("The inbox folder \"" + folder + "\" could not finish a hand-on that an earlier pass decided: " +
             AsSentence(error.GetErrorMessage()) + " Its messages wait there for the next pass.");
      if (own == nullptr) m_kept.push_back(folder);
      return;
    }
    FolderInView view;
    view.own = own;
    InboxFolderRecord record;
    bool recordRead = true;
    try {
      (void)ReadInboxFolderRecord(folder, record);
    } catch (const CException& error) {
      // Only the messages of an older version, which name nobody, need it: they stay.
      // (An account's own folder holds its login back until it can be read, which the
      // login's decision says: LoginDecision.h.)
      recordRead = false;
      (void)ParseInboxFolderName(GetFileName(folder), record);
      if (own == nullptr)
        Failed("The record of autoresponders of the inbox folder \"" + folder + "\" cannot be read: " +
               AsSentence(error.GetErrorMessage()) + " It is left as it is, and messages that an older version "
               "downloaded there stay where they are until it can be read.");
    }
    view.server = own != nullptr ? own->HostAddress : record.server;
    view.login = own != nullptr ? own->LoginName : record.login;
    view.formerReaders = record.guids;
    if (own != nullptr) {
      try {
        // A download that a killed pass held is the folder's like the others, and goes to
        // its owners with them; the account's own download would finish it only after the
        // look. (A folder kept aside that is read again starts anew: UidSeeding.h.)
        if (HoldsDownloads(folder) && !Engine::FinishHeldDownloads(*own)) ThrowLastError();
      } catch (const CException& error) {
        WriteEventLog(LOG_WARNING, error.GetErrorMessage() + "\n");
      }
    } else if (!SettleUnused(folder, record)) {
      m_kept.push_back(folder);
      return;
    }

    const FolderMessages messages = ReadWaitingMessages(folder);
    const bool stays = HandOn(folder, view, messages, recordRead);
    if (own != nullptr) return;
    // A trash that cannot be listed may hold answered messages still to delete on the
    // server: the folder stays with them, and no download takes them in part.
    const std::string unlistedTrash = UnlistedFolder(JoinPath(folder, kTrashName));
    if (!messages.unreadable.empty()) {
      Failed("The inbox folder \"" + folder + "\" is no longer used, but stays: a message in it cannot be read, and " +
             "it may be owed to an autoresponder that still exists: " + AsSentence(messages.unreadable));
      m_kept.push_back(folder);
    } else if (!unlistedTrash.empty()) {
      Failed("The inbox folder \"" + folder + "\" is no longer used, but stays: answered messages of its trash, " +
             "which may still be due for deletion on the server, cannot be seen: " + AsSentence(unlistedTrash));
      m_kept.push_back(folder);
    } else if (!recordRead || StandsForAwayReaders(folder, record) ||
               (!IsPathThere(JoinPath(folder, kAwayShareName)) && HoldsMailboxState(folder))) {
      // (A folder made for one away holds only a copy of what it saw: once it stands for
      // nobody away, it goes.)
      // Marked by its login's decision, which waits whole when the mark cannot be made.
      // (A record that cannot be read may name anyone.)
      m_kept.push_back(folder);
      m_toKeepAside.push_back({folder, record.server, record.login});
    } else if (stays) {
      m_kept.push_back(folder);
    } else {
      m_removable.push_back(folder);
    }
  }

  // Whether the folder is still the place of autoresponders that left its mailbox for a
  // while, or owes them what they missed before (AbsentReaders.h). A list that cannot be
  // read may owe anyone.
  bool StandsForAwayReaders(const std::string& folder, const InboxFolderRecord& record) const {
    if (!AwayFrom(record.guids, record.login, m_readersNow).empty()) return true;
    try {
      return !OwedAwayFrom(ReadOwedUids(folder), record.login, m_readersNow).empty();
    } catch (const CException&) {
      return true;
    }
  }

  // A folder no account reads is settled whole before anything leaves it: its commits,
  // its undo records, and the downloads a killed pass held, which are its mailbox's
  // messages like the others. False when it must wait (said in the log).
  bool SettleUnused(const std::string& folder, const InboxFolderRecord& record) {
    try {
      if (!SettleRecords(folder)) {
        WriteEventLog(LOG_WARNING, "The inbox folder \"" + folder +
                                       "\" is no longer used but stays until the prospect changes of a message that "
                                       "an interrupted pass did not commit can be taken back: the prospects are open "
                                       "in a window.\n");
        return false;
      }
      if (!HoldsDownloads(folder)) return true;
      const CAccountInfo* replies = ReplyAccount(m_accounts, record);
      if (replies == nullptr) {
        WriteEventLog(LOG_WARNING, "The inbox folder \"" + folder +
                                       "\" is no longer used but stays: it holds downloads that an interrupted pass "
                                       "left, and no autoresponder of its login is left to finish them.\n");
        return false;
      }
      CAccountInfo former = *replies;
      former.AccountFolder = folder;
      if (!Engine::FinishHeldDownloads(former)) ThrowLastError();
      return true;
    } catch (const CException& error) {
      Failed("The inbox folder \"" + folder + "\" is no longer used, but its records of an interrupted pass could not "
             "be settled: " + AsSentence(error.GetErrorMessage()) + " It stays for the next pass.");
      return false;
    }
  }

  // Carries the folder's messages to their owners (MessageFate.h). True when a message
  // that belongs nowhere else stays in it.
  bool HandOn(const std::string& folder, const FolderInView& view, const FolderMessages& messages, bool recordRead) {
    CHandOnPlan plan(folder);
    std::map<const CAccountInfo*, int> given;
    std::vector<const WaitingMessage*> unowned;
    bool stays = false;
    bool downloadsMove = false;
    std::vector<std::pair<const WaitingMessage*, MessageFate>> fates;
    for (const WaitingMessage& message : messages.readable) {
      // An older version's download is owned by those the record names: unread, it stays.
      if (message.downloaded && !message.named && !recordRead) {
        stays = true;
        continue;
      }
      MessageFate fate = DecideMessageFate(message, view, m_accounts);
      if (fate.shares.empty() && !fate.rewrite && !fate.leaves) {
        stays = true;
        continue;
      }
      downloadsMove = downloadsMove || message.downloaded;
      fates.emplace_back(&message, std::move(fate));
    }
    if (fates.empty()) return stays;
    const std::string handOn = "The inbox folder \"" + folder + "\" could not be handed on";
    try {
      // Nothing downloaded leaves a folder whose uncommitted prospect changes are not taken
      // back: it would run elsewhere against them. (A folder no account reads is settled.)
      if (downloadsMove && view.own != nullptr && !SettleRecords(folder)) {
        WriteEventLog(LOG_WARNING, "The inbox folder \"" + folder +
                                       "\" hands its messages on once the prospect changes of a message that an "
                                       "interrupted pass did not commit can be taken back: the prospects are open in "
                                       "a window.\n");
        return true;
      }
      for (const auto& [message, fate] : fates) {
        for (const MessageShare& share : fate.shares) {
          ++given[share.target];
          if (!message->downloaded) {
            plan.Give(message->path, share.target->AccountFolder);  // a publication moves as it is
            continue;
          }
          const std::string copy = plan.Copy(message->path);
          MakeHandedCopy(copy, *message, view, *share.target, share.owners);
          plan.Give(copy, share.target->AccountFolder);
        }
        if (fate.rewrite) {
          const std::string copy = plan.Copy(message->path);
          if (!WriteAnswerBy(copy, fate.keptFor)) ThrowLastError();
          plan.Give(copy, folder);
          plan.Leave(message->path);
        } else if (fate.leaves && (message->downloaded || fate.unowned)) {
          plan.Leave(message->path);
        }
        if (fate.unowned) unowned.push_back(message);
      }
      plan.DecideAndCarryOut();
    } catch (const CException& error) {
      Failed(handOn + ": " + AsSentence(error.GetErrorMessage()) + " Its messages wait there for the next pass.");
      return true;
    }
    for (const auto& [target, count] : given)
      WriteEventLog(LOG_INFO, "The inbox folder \"%s\" gave %i message(s) to the inbox folder \"%s\" of "
                              "autoresponder(s) %s, which read mail there now.\n",
                    folder.c_str(), count, target->AccountFolder.c_str(), target->ListNames.c_str());
    for (const WaitingMessage* message : unowned) {
      if (!message->downloaded) {
        ReportPublishedToDeletedAutoresponder(message->subject, message->guid);
        continue;
      }
      WriteEventLog(LOG_INFO, "The message \"" + message->subject + "\" in the inbox folder \"" + folder +
                                  "\" is owed an answer only by autoresponders that no longer exist; it leaves the "
                                  "inbox unanswered.\n");
    }
    return stays;
  }

  std::vector<CAccountInfo>& m_accounts;
  const std::string m_root;
  std::vector<std::string>& m_kept;
  std::vector<std::string>& m_removable;
  std::deque<std::string> m_pending;
  const CReadersNow m_readersNow{m_accounts};
  std::vector<FolderToKeepAside> m_toKeepAside;
};

}  // namespace

bool FollowInboxFolders(std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                        std::vector<std::string>& kept, std::vector<std::string>& removable) {
  CInboxLook look(accounts, GetFullPath(mailFolder), kept, removable);
  return look.Run();
}

bool RemoveUnusedInboxFolders(const std::vector<CAccountInfo>& accounts, const std::vector<std::string>& removable) {
  // The window changes the autoresponders only under the table mutex, and marks the tables
  // changed when it does. Unchanged since the pass read its accounts, no autoresponder
  // reads a folder that none of them used, and none can publish into one, while the mutex
  // is held; changed, the folders wait for the next pass's look.
  Platform::NamedMutex tableMutex(kTableMutexName);
  Platform::NamedMutexLock tables(tableMutex);
  if (IsDatabaseInvalidated()) {
    WriteEventLog(LOG_DEBUGLVL2, "The autoresponders changed during the preparation: unused inbox folders are "
                                 "removed by the next pass.\n");
    return !IsStopRequested();
  }
  // The records of answered messages of autoresponders that no longer exist go too: every
  // live autoresponder has an incoming account.
  std::vector<std::string> live;
  for (const CAccountInfo& account : accounts) live.insert(live.end(), account.ListGuids.begin(), account.ListGuids.end());
  RemoveAnsweredRecordsExcept(live);
  std::vector<CAccountInfo> readers = accounts;
  for (const std::string& folder : removable) {
    if (IsStopRequested()) return false;
    if (AccountOfFolder(readers, folder) != nullptr || !IsDirectory(folder)) continue;
    // What was published to an autoresponder that no longer exists goes with the folder,
    // never without a word.
    for (const WaitingMessage& message : ReadWaitingMessages(folder).readable)
      if (!message.downloaded && !message.guid.empty())
        ReportPublishedToDeletedAutoresponder(message.subject, message.guid);
    (void)DeleteFolderTree(folder);
  }
  return !IsStopRequested();
}
