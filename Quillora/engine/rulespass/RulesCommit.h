// The commit of one processed message as a step that a killed process never leaves half
// done: what the rules produced for it goes from the staging folders to the sending
// accounts' folders and the mailbox's ".Trash", and the message leaves the inbox.
//
// The rules queue their files into staging folders, one per folder the files go to, that
// stay from message to message of a rules step (CRulesStaging): a folder made and removed
// for every message costs far more on a disk than the files themselves, since each
// removal releases a block that the file system must journal (and discard) before the
// next folder may take it.
//
// A plan "<inbox>/.Committing/<batch>-<file>.plan" first lists every staged file with the
// folder it goes to. Then the message file itself moves beside it as
// "<batch>-<file>.message": that rename decides the commit, for the inbox no longer holds
// the message and the plan holds all that is left to do. Then the staged files move on
// (each in one rename, so a second run moves only what the first left), the message file
// goes, then the plan. A plan found before a rules step with its message beside it is
// finished then; one without it is removed, and its message, still in the inbox, is
// processed again, its staged files being dropped with the staging folders. So a message
// is answered once, whatever moment a kill comes. A record folder of that name (the form
// an older version wrote: the staged folders renamed into it, a "targets" list and the
// "message") is finished or removed the same way.
//
// The autoresponders that answered the message commit with it too: "<batch>-<file>.answered"
// beside the plan names them with the message's digest, written before the decision; once
// the message has moved beside its plan, they are added to their records of answered
// messages (AnsweredRecord.h) before anything else moves, so that no copy of the message,
// wherever it waits, is answered by them again. A commit that moves nothing and changed no
// prospect adds them and then deletes the message: a kill in between leaves a message
// that they answered and that produced nothing, which the next step lets go.
//
// The prospect changes of a message commit with it: while it is processed they are noted
// in its undo record "<batch>-<file>.undo" beside the plans (ProspectUndo.h). A message
// that changed prospects commits through a plan even when it staged nothing, and its
// undo record goes after the staged files, before the message file: once the message has
// moved beside its plan the changes stand. An undo record found before a rules step
// without its message beside a plan is taken back, so the message, still in the inbox,
// runs again against the prospects as they were before it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Quillora/engine/actions/ProspectSet.h"
#include "Quillora/engine/answering/PendingAnswers.h"

// A staging folder (a folder of batches) and the folder its messages go to.
using CommitMove = std::pair<std::string, std::string>;

// The staging folders of one mailbox in one rules step, under a folder of their own made
// in parent when first needed. A message that ends without its commit (a failure, an
// abort, a stop) calls Abandon: whatever it staged stays where it is, never seen by the
// commit of a later message, and the next messages stage in new folders. The destruction
// removes the folders, unless a plan of the mailbox is left unfinished (its staged files
// wait there for the next step).
class CRulesStaging {
 public:
  CRulesStaging(std::string parent, std::string inboxFolder)
      : m_parent(std::move(parent)), m_inbox(std::move(inboxFolder)) {}
  ~CRulesStaging();
  CRulesStaging(const CRulesStaging&) = delete;
  CRulesStaging& operator=(const CRulesStaging&) = delete;

  // The staging folder of the target folder (not made here: queueing into it makes it).
  std::string FolderFor(const std::string& target);
  // Each staging folder that exists, with its target; when used is given, only those
  // it answers true for.
  std::vector<CommitMove> Moves(const std::function<bool(const std::string&)>& used = {}) const;
  void Abandon();

 private:
  std::string Folder(size_t index) const;

  std::string m_parent;
  std::string m_inbox;
  std::string m_root;
  std::vector<std::string> m_targets;
  int m_generation = 0;
};

// The undo record of the prospect changes of the message in the inbox folder.
std::string ProspectUndoPath(const std::string& messagePath, const std::string& inboxFolder);

// The autoresponders (GUIDs) that answered a downloaded message, and the digests it is
// recorded by (ReceivedDigest.h).
struct CommitAnswers {
  std::vector<std::string> guids;
  std::vector<MessageDigest> digests;
};

// Commits the message (a message that staged nothing and changed no prospect is simply
// deleted, once its answers are recorded); failures raise CVekException. decided is called
// once the commit stands (the message moved beside its plan, or was deleted): a failure
// after that leaves the rest to FinishInterruptedCommits, and the message's prospect
// changes stand with it. record adds each answer (AppendAnswered when not given).
void CommitProcessedMessage(const std::string& messagePath, const std::string& inboxFolder,
                            const std::vector<CommitMove>& moves, const std::function<void()>& decided = {},
                            const CommitAnswers& answers = {}, const RecordAnswer& record = {});

// Finishes or removes every plan and record of the inbox folder and takes back every undo
// record left (see above); false when one could not be taken back because the window held
// the prospects (it stays for the next step). Failures raise CVekException.
bool FinishInterruptedCommits(const std::string& inboxFolder);
// The autoresponders (GUIDs, lower case) that answered a message whose commit was decided
// and is not finished yet: until it is, their records do not hold it. unreadable is set
// when such a commit's list of them cannot be read.
void CollectUnfinishedAnswers(const std::string& inboxFolder, std::vector<std::string>& guids, bool& unreadable);
// Whether an undo record is left in the inbox folder.
bool HasProspectUndoRecords(const std::string& inboxFolder);
// Adds to prospects each one that an undo record left in the inbox folder names: what it
// holds of them was changed by a message that is not committed. Failures raise
// CVekException.
void CollectUncommittedProspects(const std::string& inboxFolder, CProspectSet& prospects);
