// The rules step; see RulesPass.h.
#include "Quillora/engine/rulespass/RulesPass.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <set>

#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/EventLogSwitchesHold.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/actions/ProspectUndo.h"
#include "Quillora/engine/conditions/RuleConditions.h"
#include "Quillora/engine/outgoing/ControlHeaders.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/outgoing/RemovalCopies.h"
#include "Quillora/engine/receive/BatchListing.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/engine/rulespass/AccountGroups.h"
#include "Quillora/engine/rulespass/Answerers.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/rulespass/GiveWay.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulespass/RuleLoop.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/KeptTables.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/StopRequest.h"

namespace {

// The receive pass writes "X-Vek-Msg-ID" as the first line of every message it stores;
// a message the program queued itself (a published one) has no such line.
bool IsDownloadedMessage(const CMessage& message) {
  const CMimeEntityPtr root = message.GetRoot();
  return !root.IsEmpty() && IsDownloadedHeader(root->GetHeaderList());
}

void LogFailedMessage(const std::string& path, const std::string& reason) {
  WriteEventLog(LOG_ERROR, "An error has occurred while processing message \"" + path + "\": " + reason + "\n ");
}

InboxMessageOutcome ReportFailedMessage(const std::string& path, const std::string& reason) {
  LogFailedMessage(path, reason);
  if (ReadIntSetting("Service", "DeleteOnApplyFailure", 1) == 0) return InboxMessageOutcome::Kept;
  WriteEventLog(LOG_ERROR, "Deleting the message from inbox.\n");
  ::unlink(path.c_str());  // a message that cannot be deleted fails again next pass
  return InboxMessageOutcome::Done;
}

// The program's own files failed (a full disk, a read-only or failing device): nothing is
// known to be wrong with the message, which stays in the inbox whatever
// DeleteOnApplyFailure says, and every message after it would meet the same failure, so
// the step ends and the pass reports it.
InboxMessageOutcome ReportStorageFailure(const std::string& path, const std::string& reason) {
  LogFailedMessage(path, reason);
  WriteEventLog(LOG_ERROR, std::string("The message stays in the inbox: the program could not use its own files. The "
                                       "rules step ends here, and the messages wait for the next pass.\n"));
  NotePassStepFailed();
  return InboxMessageOutcome::StorageFailed;
}

// The message's file cannot be read (access denied, an I/O error). The failure is the
// file's alone: the message stays in the inbox until it can be read and is answered then,
// and the step goes on with the other messages, which would otherwise wait behind it for
// as long as it stays unreadable.
InboxMessageOutcome ReportUnreadableMessage(const std::string& path, const std::string& reason) {
  LogFailedMessage(path, reason);
  WriteEventLog(LOG_ERROR, "The message \"" + path + "\" stays in the inbox until the program can read it.\n");
  NotePassStepFailed();
  return InboxMessageOutcome::Kept;
}

// The message file was listed, and another program removed it before it was read: nothing
// can be done for it, but the user must learn why its sender is never answered.
InboxMessageOutcome ReportVanishedMessage(const std::string& path) {
  WriteEventLog(LOG_WARNING, "The message \"" + path +
                                 "\" was removed by another program before the rules step could read it: it is not "
                                 "processed, and a received message is neither answered nor deleted from the "
                                 "server.\n");
  return InboxMessageOutcome::Kept;
}

// Every failure of one message is handled here, so that one bad message can neither end
// the step for the others nor, with DeleteOnApplyFailure on, come back in every pass.
InboxMessageOutcome ProcessInboxMessageGuarded(const std::string& path, CMailingLists& lists, AccountGroup& group,
                                               CRulesStaging& staging, CPublishedWaits& waits, CRulesStepState& step) {
  try {
    return ProcessInboxMessage(path, lists, group, staging, waits, step);
  } catch (const CException& error) {
    // The GUI changed the tables under the pass: nothing about this message is known to
    // be wrong, so nothing is deleted and the step ends.
    if (IsDatabaseInvalidated()) throw;
    std::string text = error.GetErrorMessage();
    if (text.empty()) text = InternalErrorText("applyrules", 373);
    if (dynamic_cast<const CStorageException*>(&error) != nullptr) return ReportStorageFailure(path, text);
    return ReportFailedMessage(path, text);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    return ReportFailedMessage(path, text.empty() ? "An unknown exception occurred." : text);
  } catch (...) {
    return ReportFailedMessage(path, "An unknown exception occurred.");
  }
}

// Decides who answers the downloaded message (Answerers.h) and says in the log what the
// records told.
Answerers WhoAnswers(const CMessage& message, const std::vector<MessageDigest>& digests,
                     const std::vector<std::string>* owners, CMailingLists& lists, const AccountGroup& group,
                     CRulesStepState& step) {
  AnswererFacts facts;
  if (owners != nullptr) facts.owners = *owners;
  for (const ListEntry& entry : group.entries)
    if (entry.outAccount.IsActive != 0) facts.served.push_back({entry.row, lists.GetAt(entry.row).GetGuid()});
  facts.readers = group.inAccount.ListGuids;
  facts.exists = [&lists](const std::string& guid) { return FindLiveAutoresponder(lists, guid) >= 0; };
  facts.answered = [&](const std::string& guid) {
    // An identifier that is no GUID text (a row of a restored archive) has no record.
    if (!IsGuidText(guid)) return AnsweredState::NotAnswered;
    const std::string key = ToLowerAscii(guid);
    if (step.unsettled.count(key) != 0) {
      step.ReportUnknown(key, lists, "a commit that an earlier pass decided for it is not finished yet");
      return AnsweredState::Unknown;
    }
    // Answered before, as a whole or, as a message handled as too large, by its header
    // block (ReceivedDigest.h).
    bool unreadable = false;
    std::string why;
    for (const MessageDigest& each : digests) {
      switch (step.answered.Lookup(guid, each, why)) {
        case CAnsweredRecords::Answer::Answered:
          return AnsweredState::Answered;
        case CAnsweredRecords::Answer::NotAnswered:
          break;
        case CAnsweredRecords::Answer::Unreadable:
          unreadable = true;
          break;
      }
    }
    if (!unreadable) return AnsweredState::NotAnswered;
    step.ReportUnknown(key, lists, "its record of answered messages cannot be read: " + why);
    return AnsweredState::Unknown;
  };
  Answerers answerers = DecideAnswerers(facts);
  if (!answerers.answeredBefore.empty()) {
    std::string names;
    for (const std::string& guid : answerers.answeredBefore) {
      const int row = FindLiveAutoresponder(lists, guid);
      names += (names.empty() ? "" : ", ") + (row >= 0 ? lists.GetAt(row).GetName() : guid);
    }
    WriteEventLog(LOG_INFO, "The message \"" + message.GetSubject() + "\" was answered before by autoresponder(s) " +
                                names + ": they do not answer it again.\n");
  }
  if (answerers.unowned)
    WriteEventLog(LOG_INFO, "The message \"" + message.GetSubject() + "\" is owed an answer only by autoresponders " +
                                "that no longer exist; it leaves the inbox unanswered.\n");
  return answerers;
}

// The copy for the clean-up of a message that autoresponders answered before, when the
// first of them that leaves no copies on the server would have asked for it.
void QueueRemovalForAnsweredBefore(const CMessage& message, const std::vector<std::string>& answeredBefore,
                                   CMailingLists& lists, const MessageFolders& trashFolders) {
  for (const std::string& guid : answeredBefore) {
    const int row = FindLiveAutoresponder(lists, guid);
    if (row < 0 || trashFolders.count(row) == 0) continue;
    CMailingList list = lists.GetAt(row);
    bool leaveCopies = true;
    bool removeWhenMatched = false;
    if (!GetServerCopySettings(list, leaveCopies, removeWhenMatched) || leaveCopies) continue;
    CRemovalCopies::SetAutoresponder(row);
    QueueForRemoval(message, trashFolders.at(row));
    return;
  }
}

// Notes, for the step's WARNING, each owner of a message that waits which the group does
// not serve now.
void NoteOwnersThatWait(const std::vector<std::string>& owners, CMailingLists& lists, const AccountGroup& group,
                        CPublishedWaits& waits) {
  for (const std::string& guid : owners) {
    const int row = FindLiveAutoresponder(lists, guid);
    if (row < 0) continue;
    const bool served = std::any_of(group.entries.begin(), group.entries.end(), [&](const ListEntry& entry) {
      return entry.row == row && entry.outAccount.IsActive != 0;
    });
    if (served) continue;
    CMailingList list = lists.GetAt(row);
    NoteUnservedAutoresponder(list, group, waits, "downloaded");
  }
}

// A copy of the message naming those who still owe it an answer, staged to go back into
// the inbox with the commit; the staging folder it is in.
std::string StageHandBack(const std::string& path, const std::vector<std::string>& owners, const AccountGroup& group,
                          CRulesStaging& staging) {
  const std::string folder = staging.FolderFor(group.inAccount.AccountFolder);
  SendDaemon::CBatchFolder batches;
  std::string copy;
  if (!batches.Open(folder) || !batches.AddMessageGetPath(path, false, true, copy) || !WriteAnswerBy(copy, owners))
    ThrowLastError();
  return folder;
}

// The autoresponders that answered a message whose commit an earlier step decided and
// could not finish, in any inbox folder (one no account reads too): their records do not
// hold it yet, so they answer nothing in this step (Answerers.h). Where the list of them
// cannot be read, those who read the folder stand for them.
void NoteUnfinishedAnswers(const std::vector<CAccountInfo>& inAccounts, CRulesStepState& step) {
  const std::string root = JoinPath(GetAppDataFolder(), "Mail\\Inbox");
  for (const std::string& name : InboxFolderNames(root)) {
    const std::string folder = JoinPath(root, name);
    std::vector<std::string> guids;
    bool unreadable = false;
    CollectUnfinishedAnswers(folder, guids, unreadable);
    if (unreadable) {
      for (const CAccountInfo& account : inAccounts)
        if (ComparableFolderPath(account.AccountFolder) == ComparableFolderPath(folder))
          guids.insert(guids.end(), account.ListGuids.begin(), account.ListGuids.end());
      try {
        InboxFolderRecord record;
        if (ReadInboxFolderRecord(folder, record)) guids.insert(guids.end(), record.guids.begin(), record.guids.end());
      } catch (const CException&) {
        // Its account's autoresponders stand for it.
      }
    }
    for (const std::string& guid : guids) step.unsettled.insert(ToLowerAscii(guid));
  }
}

}  // namespace

void CRulesStepState::ReportUnknown(const std::string& guid, CMailingLists& lists, const std::string& why) {
  if (!m_reported.insert(ToLowerAscii(guid)).second) return;
  const int row = FindLiveAutoresponder(lists, guid);
  const std::string name = row >= 0 ? lists.GetAt(row).GetName() : guid;
  WriteEventLog(LOG_ERROR, "Whether autoresponder \"" + name + "\" answered a message before cannot be told, for " +
                               why + ". It answers no received message until it can be told; they wait for it.\n");
  NotePassStepFailed();
}

std::string GetRulesPassTempFolder() { return JoinPath(GetAppDataFolder(), "Temp\\Rules"); }


InboxMessageOutcome ProcessInboxMessage(const std::string& path, CMailingLists& lists, AccountGroup& group,
                                        CRulesStaging& staging, CPublishedWaits& waits, CRulesStepState& step) {
  // Each autoresponder queues into the staging folder of its sending account's folder, and
  // all of them into the one of the mailbox's ".Trash"; the folders are made by the first
  // file queued there and stay for the next messages.
  MessageFolders outgoingFolders;
  MessageFolders trashFolders;
  const std::string trash = staging.FolderFor(JoinPath(group.inAccount.AccountFolder, ".Trash"));
  for (const ListEntry& entry : group.entries) {
    outgoingFolders[entry.row] = staging.FolderFor(entry.outAccount.AccountFolder);
    trashFolders[entry.row] = trash;
  }
  // A record that an earlier attempt could not take back is taken back first: the message
  // runs against the prospects as they were before it, or waits.
  const std::string undoPath = ProspectUndoPath(path, group.inAccount.AccountFolder);
  if (!TakeBackProspectChanges(undoPath)) return InboxMessageOutcome::WaitsForProspects;
  // Whatever ends this message without its commit keeps what it staged from later ones,
  // and takes back its prospect changes; a record that cannot be taken back now (the
  // window holds the prospects, or changed the tables) waits for the next step, and the
  // step leaves the mailbox's other messages until then. A commit that was decided and
  // then failed keeps the changes: its plan finishes it in the next step.
  struct AbandonUnlessCommitted {
    CRulesStaging& staging;
    const std::string& undoPath;
    bool decided = false;
    bool committed = false;
    ~AbandonUnlessCommitted() {
      if (committed) return;
      staging.Abandon();
      if (decided) return;
      try {
        (void)TakeBackProspectChanges(undoPath);
      } catch (...) {
        // Kept for the start of the next step.
      }
    }
  } guard{staging, undoPath};
  CProspectUndoScope undo(undoPath);

  // One set of removal copies for the message, however many autoresponders mark it; and
  // the staging folders it queues into, the only ones its commit has to look into.
  CRemovalCopies removalCopies;
  CQueueWatch queued;
  CMessage message;
  ClearLastErrorText();
  // An empty file is an empty message, processed as any; one that cannot be read is a
  // failure of the program's own files, never a message without text (which would be
  // trashed without its UID and so stay on the server unanswered for good).
  if (!message.LoadFromFile(path) && HasLastErrorText()) {
    if (!PathExists(path)) return ReportVanishedMessage(path);
    return ReportUnreadableMessage(path, GetLastErrorText());
  }
  // Outside input can never pass for a message the program published: whatever it brings
  // of the program's marks goes, and it is not even asked.
  const bool downloaded = IsDownloadedMessage(message);
  // Who owes a downloaded message its answer, as its answer-by line names them (AnswerBy.h),
  // read before the program's headers go.
  std::vector<std::string> named;
  const bool hasOwners = downloaded && ReadAnswerBy(message.GetRoot()->GetHeaderList(), named);
  // The digests an answer is recorded by: the header block's where it names one message,
  // taken before the program's headers go (the one a server gives alone has them), and the
  // whole message's.
  CommitAnswers answers;
  MessageDigest headerDigest{};
  if (downloaded && HeaderBlockDigest(message.GetRoot()->GetHeaderList(), headerDigest))
    answers.digests.push_back(headerDigest);
  if (downloaded) RemoveOutsideControlHeaders(message);
  const PublishedFate published = downloaded ? PublishedFate::NotPublished
                                             : PrepareMessageForLists(message, lists, group, outgoingFolders, waits);
  // Left in the inbox as it is: nothing was staged and no prospect changed for it, and the
  // step's walk over the inbox goes on past it, so it comes again in the next pass only.
  if (published == PublishedFate::Waits) return InboxMessageOutcome::Kept;

  Answerers answerers;
  if (downloaded) {
    MessageDigest whole{};
    if (!DigestOfDownloadedFile(path, whole)) {
      if (!PathExists(path)) return ReportVanishedMessage(path);
      return ReportUnreadableMessage(path, GetLastErrorText());
    }
    answers.digests.push_back(whole);
    answerers = WhoAnswers(message, answers.digests, hasOwners ? &named : nullptr, lists, group, step);
    if (answerers.waits) {
      NoteOwnersThatWait(named, lists, group, waits);
      return InboxMessageOutcome::Kept;
    }
  }

  // Those that answered it before do not answer it again; but this copy is on the server
  // too, and goes from there as their settings say of what they answer.
  if (downloaded) QueueRemovalForAnsweredBefore(message, answerers.answeredBefore, lists, trashFolders);

  int abortFlag = 0;
  // A published message is never answered by the rules: its sender is the program itself.
  if (published == PublishedFate::NotPublished && (!downloaded || !answerers.rows.empty()))
    abortFlag = RunListRules(message, lists, group, outgoingFolders, trashFolders, downloaded ? &answerers.rows : nullptr);

  // The abort flag says that a prospect change found the prospects held by the window.
  if (abortFlag != 0) return InboxMessageOutcome::WaitsForProspects;
  if (IsStopRequested()) return InboxMessageOutcome::Kept;
  for (const int row : answerers.rows) {
    const std::string guid = lists.GetAt(row).GetGuid();
    if (IsGuidText(guid)) answers.guids.push_back(ToLowerAscii(guid));
  }
  // Those who still owe it an answer and could not give it here get it back, in a copy that
  // names them alone, with the commit of the others' answers.
  std::string handBack;
  if (!answerers.handBack.empty()) handBack = StageHandBack(path, answerers.handBack, group, staging);
  WriteEventLog(LOG_DEBUG, "Moving messages from temporary directories to permanent ones.\n");
  // The message leaves the inbox in the same step that queues its replies and records its
  // answers (RulesCommit.h).
  CommitProcessedMessage(
      path, group.inAccount.AccountFolder,
      staging.Moves([&](const std::string& folder) { return queued.Saw(folder) || folder == handBack; }),
      [&guard] { guard.decided = true; }, answers,
      [&step](const std::string& guid, const MessageDigest& digest) { step.answered.Add(guid, {digest}); });
  guard.committed = true;
  return InboxMessageOutcome::Done;
}

InboxMessageOutcome ProcessInboxMessage(const std::string& path, CMailingLists& lists, AccountGroup& group,
                                        CRulesStaging& staging, CPublishedWaits& waits) {
  CRulesStepState step;
  return ProcessInboxMessage(path, lists, group, staging, waits, step);
}

bool ApplyRules(CMailingLists& lists, const std::vector<CAccountInfo>& inAccounts,
                const std::vector<CAccountInfo>& outAccounts) {
  // The log settings as the step begins, for all its entries (a change reaches the next
  // pass); and the autoresponders' tables opened once for all its messages instead of once
  // or more for each (a change by the window still stops the step at its next use).
  CEventLogSwitchesHold logSwitches;
  CKeepTablesOpen tables;
  // One wait for an open prospects page in the whole step; after it, each change only tries.
  CProspectWaitMemory prospectWaits;
  WriteEventLog(LOG_DEBUG, "Database path: " + lists.GetTable().GetFilePath() + "\n");
  // A commit that a killed pass began is finished or undone before any message is read.
  bool finished = true;
  std::set<std::string> held;
  for (const CAccountInfo& account : inAccounts) {
    try {
      if (!FinishInterruptedCommits(account.AccountFolder)) held.insert(account.AccountFolder);
    } catch (const CException& error) {
      WriteEventLog(LOG_ERROR, error.GetErrorMessage() + "\n");
      NotePassStepFailed();
      finished = false;
      if (HasProspectUndoRecords(account.AccountFolder)) held.insert(account.AccountFolder);
    }
  }
  CRulesStepState step;
  NoteUnfinishedAnswers(inAccounts, step);
  // Whatever an earlier pass staged and never committed goes now; while a commit is left
  // unfinished, its staged files wait there for the next pass.
  const std::string base = GetRulesPassTempFolder();
  if (finished) DeleteFolderTree(base);
  CreateFolderTree(base);
  ResetRuleConditionErrors();  // a rule with a broken pattern is reported again each pass

  std::vector<AccountGroup> groups;
  bool storageFailed = false;
  if (BuildAccountGroups(lists, inAccounts, outAccounts, groups)) {
    for (AccountGroup& group : groups) {
      if (storageFailed) break;
      // A mailbox that no autoresponder can serve in this pass keeps its mail: with no
      // entries every message would count as processed and be deleted unseen.
      if (group.entries.empty()) continue;
      // Prospect changes of an earlier message not yet taken back: the mailbox's messages
      // would meet prospects they were not meant to.
      if (held.count(group.inAccount.AccountFolder) != 0) {
        WriteEventLog(LOG_WARNING, "The messages in the inbox folder of account \"" + group.inAccount.HostAddress +
                                       "\" wait: the prospect changes of a message that was not committed could "
                                       "not be taken back yet.\n");
        continue;
      }
      CreateFolderTree(group.inAccount.AccountFolder);
      const std::string unlisted = UnreadableBatchFolder(group.inAccount.AccountFolder);
      if (!unlisted.empty()) {
        WriteEventLog(LOG_ERROR, "Messages in the inbox folder of account \"" + group.inAccount.HostAddress +
                                     "\" cannot be seen: " + unlisted +
                                     ". They stay there until the program can read their folder.\n");
        NotePassStepFailed();
      }
      SendDaemon::CMessageIterator messages;
      messages.Initialize(group.inAccount.AccountFolder);
      CRulesStaging staging(base, group.inAccount.AccountFolder);
      CPublishedWaits publishedWaits;
      if (!messages.MoveFirst()) continue;
      GiveWayToOtherThreads();
      WriteEventLog(LOG_INFO, "Processing messages in the inbox folder of account \"" + group.inAccount.HostAddress +
                                  "\" used by following autoresponder(s): " + group.inAccount.ListNames + "\n ");
      int waiting = 0;  // messages that the window's hold on the prospects keeps
      do {
        std::string path;
        if (messages.GetCurrentMessage(path)) {
          const InboxMessageOutcome outcome = ProcessInboxMessageGuarded(path, lists, group, staging, publishedWaits, step);
          if (outcome == InboxMessageOutcome::WaitsForProspects) ++waiting;
          storageFailed = outcome == InboxMessageOutcome::StorageFailed;
          if (PathExists(ProspectUndoPath(path, group.inAccount.AccountFolder))) {
            WriteEventLog(LOG_WARNING, "The prospect changes of the message \"" + path +
                                           "\" could not be taken back yet: the other messages of its inbox wait "
                                           "for the next pass.\n");
            break;
          }
        } else if (messages.GetListedMessage(path)) {
          (void)ReportVanishedMessage(path);
        }
        if (storageFailed || IsStopRequested()) break;
      } while (messages.MoveNext());
      if (waiting > 0)
        WriteEventLog(LOG_WARNING,
                      "%i message(s) in the inbox folder of account \"%s\" wait for the next pass: the prospects are "
                      "open in a window, so the prospect changes they ask for cannot be made now.\n",
                      waiting, group.inAccount.HostAddress.c_str());
      publishedWaits.Report(group.inAccount.HostAddress);
    }
  }
  return !IsStopRequested();
}
