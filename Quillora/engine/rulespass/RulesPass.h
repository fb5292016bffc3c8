// The rules step of a processing pass: every message waiting in the incoming folder of an
// active mailbox goes to the autoresponders of the mailbox that owe it their answer and
// have not answered it before (Answerers.h): those its answer-by line names (AnswerBy.h),
// each checked against its record of answered messages (AnsweredRecord.h), which the
// commit of the message adds to. A message that none of them can answer now waits, told
// once per mailbox and pass in a WARNING, while one of its owners still exists.
//
// One message is one transaction. Whatever the autoresponders make of it (replies,
// forwards, redirects, copies for prospects, and the copies that ask the clean-up to delete
// it on the server) waits in the staging folders of the step. A message processed to the
// end, without an abort or a stop, is committed: those files go to each autoresponder's
// sending-account folder and to the mailbox's ".Trash", and the message leaves the inbox,
// in one step that a kill cannot split (RulesCommit.h; what a killed pass began is
// finished first). Otherwise the message stays in the inbox for the next pass, and the
// prospect changes it made are taken back (ProspectUndo.h): at once, or, when the window
// holds the prospects or the process was killed, before the mailbox's next message is
// read, so that no message ever runs against the changes of one that was not committed. Of the
// copies for the clean-up, only those of the first autoresponder that asks for them are
// made (RemovalCopies.h): one is all the clean-up needs.
//
// A downloaded message is outside input: before anything reads it, the program's own
// control headers it came with are taken off the loaded copy (the stored file stays as it
// was downloaded). Only a message that the program queued itself can be a published one
// (PublishedMessages.h): such a message never meets the rules; when its autoresponder
// cannot take it in this pass it stays in the inbox, untouched, and the step says so once
// for its mailbox in a WARNING. Whatever fails while a message is processed is logged with its text and
// the message is deleted or kept as [Service] DeleteOnApplyFailure says, but for a failure
// of the program's own files (CStorageException: a full disk, a read-only or failing
// device), which is none of the message's: the message stays in the inbox whatever that
// setting says, the step ends, and the pass ends with errors (NotePassStepFailed). A
// change of the tables by another thread ends the whole step too. A commit that an
// earlier step could not finish also makes the pass end with errors.
//
// A batch folder of the inbox that the program cannot list (access denied) hides its
// messages: they stay, and the step says so in an ERROR, as for a message it cannot read.
//
// While the window holds the prospects, a message that asks for a prospect change cannot
// be served: it stays in the inbox (and on the server) for the next pass, and the step
// says so once for its mailbox in a WARNING. The step waits for the window once, not once
// for each such message (CProspectWaitMemory, ProspectChanges.h).
//
// The step reads the log settings once and keeps each table it opens open until its end
// (CEventLogSwitchesHold, CKeepTablesOpen): a change of the settings applies from the next
// pass; a change of the tables by the window stops the step at the kept table's next use.
//
// The staging folders live under the data folder (one file system with the queues, so a
// commit is a rename per file) and are emptied at the start of every pass whose unfinished
// commits were all finished.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/store/AccountInfo.h"

class CMailingLists;
class CPublishedWaits;
class CRulesStaging;
struct AccountGroup;

// False only when a stop was requested.
bool ApplyRules(CMailingLists& lists, const std::vector<CAccountInfo>& inAccounts,
                const std::vector<CAccountInfo>& outAccounts);

// What became of a message of the inbox.
enum class InboxMessageOutcome {
  Done,               // committed, or deleted after a failure
  WaitsForProspects,  // the window held the prospects: it stays in the inbox
  Kept,               // it stays for another reason: a stop, a failure with
                      // DeleteOnApplyFailure off, a published message or a handed-on copy
                      // that waits (noted in the step's CPublishedWaits)
  StorageFailed,      // the program's own files failed (CStorageException): it stays, and
                      // the step ends with the pass's failure noted
};

// What the messages of one rules step share: the autoresponders' records of answered
// messages, read once each, and the autoresponders that answered a message whose commit
// an earlier step decided and could not finish (lower case), who answer nothing in this
// step.
struct CRulesStepState {
  CAnsweredRecords answered;
  std::set<std::string> unsettled;
  // The ERROR of an autoresponder whose answers cannot be told, once per step.
  void ReportUnknown(const std::string& guid, CMailingLists& lists, const std::string& why);

 private:
  std::set<std::string> m_reported;
};

// One stored message through every autoresponder of the group that answers it, staging
// what they make in the step's staging folders; failures leave as exceptions. A published
// message that waits is noted in waits.
InboxMessageOutcome ProcessInboxMessage(const std::string& path, CMailingLists& lists, AccountGroup& group,
                                        CRulesStaging& staging, CPublishedWaits& waits, CRulesStepState& step);
// The same with a step of its own.
InboxMessageOutcome ProcessInboxMessage(const std::string& path, CMailingLists& lists, AccountGroup& group,
                                        CRulesStaging& staging, CPublishedWaits& waits);

// "Temp/Rules" in the data folder.
std::string GetRulesPassTempFolder();
