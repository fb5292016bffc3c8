// The follow-up step; see FollowUpPass.h.
#include "Quillora/engine/followup/FollowUpPass.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/followup/FollowUpSeries.h"
#include "Quillora/engine/followup/FollowUpStrings.h"
#include "Quillora/engine/outgoing/Distribution.h"
#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

namespace {

constexpr int64_t kSecondsPerHour = 3600;

bool IsSequentialAndActive(CMailingList& list) {
  return !list.IsDeleted() && list.IsActiveNow() && list.IsComplete() && !list.IsSimple();
}

// Walks the prospects of one autoresponder; false on a stop request.
bool FollowUpMembers(CMailingList& list, const std::string& queueFolder, const CProspectSet& uncommitted) {
  std::unique_ptr<CMembers> members = list.GetMembers();
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  const CFollowUpSeries series(*table);
  const std::string guid = list.GetGuid();
  // The row count is read again at every step: the rules pass or the editor may add.
  for (int row = 0; row < members->GetCount(); ++row) {
    CMember member = members->GetAt(row);
    if (!member.IsDeleted() && IsFollowUpDue(series, member, std::time(nullptr))) {
      if (uncommitted.Contains(guid, member.GetEmail()))
        WriteEventLog(LOG_DEBUG, "The follow-up of %s waits: a change of this prospect is not committed yet.\n",
                      member.GetEmail().c_str());
      else
        FollowUpTheMember(member, list, queueFolder);
    }
    if (IsStopRequested()) return false;
  }
  return true;
}

bool FollowUpLists(CMailingLists& lists, const CProspectSet& uncommitted) {
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList list = lists.GetAt(row);
    if (!IsSequentialAndActive(list) || !HasFollowUps(list)) continue;
    CAccountInfo account;
    GetOutAccountInfo(list, account);
    // Without a folder of its own there is nowhere to queue; the send step says so.
    if (account.AccountFolder.empty()) continue;
    if (!FollowUpMembers(list, account.AccountFolder, uncommitted)) return false;
  }
  return true;
}

// Left in the queue, the files of a follow-up that the prospect's row does not record
// would go out, and the prospect, still due, would get the same follow-up again at the
// next pass. Removing a file takes no room, so this works on a full disk too.
void TakeBackQueued(const CQueueWatch& queued, const std::string& email) {
  for (const std::string& file : queued.Files()) {
    if (::unlink(ToSystemPath(file).c_str()) == 0) continue;
    SetLastErrorFromCode(Platform::PlatformErrorFromErrno(errno));
    WriteEventLog(LOG_ERROR, "The follow-up to " + email + " in \"" + file +
                                 "\" could not be taken back out of the queue: the prospect may get it twice. " +
                                 GetLastErrorText() + "\n");
  }
}

}  // namespace

bool FollowUp(CMailingLists& lists, const CProspectSet& uncommitted) {
  WriteEventLog(LOG_DEBUGLVL2, std::string("### FollowUp\n"));
  try {
    return FollowUpLists(lists, uncommitted);
  } catch (const CStorageException& error) {
    if (IsDatabaseInvalidated()) throw;
    // The program's own files failed (a full disk, a read-only or failing device): the
    // prospects after this one would meet the same failure, one error line each. The step
    // ends here, and every follow-up that is due stays due.
    WriteEventLog(LOG_ERROR, "An error occurred while following up: " + error.GetErrorMessage() +
                                 " The program could not use its own files: the follow-ups that are due wait for "
                                 "the next pass.\n");
    NotePassStepFailed();
    return true;
  }
}

bool HasFollowUps(CMailingList& list) {
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  TraceFollowUpOperation("HasFollowUps", *table);
  return CFollowUpSeries(*table).HasLiveRow();
}

bool ShouldFollowUp(CMember& member, CMailingList& list) {
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  TraceFollowUpOperation("ShouldFollowUp", *table);
  return IsFollowUpDue(CFollowUpSeries(*table), member, std::time(nullptr));
}

bool IsFollowUpDue(const CFollowUpSeries& series, CMember& member, int64_t now) {
  if (member.IsInactive()) return false;
  const int next = series.GetNextPosition(member.GetLastFollowUpId());
  if (!series.IsRow(next)) return false;
  const int64_t hours = (now - member.GetLastFollowUpTime()) / kSecondsPerHour;
  return hours >= series.GetRow(next).intervalHours;
}

void FollowUpTheMember(CMember& member, CMailingList& list, const std::string& queueFolder) {
  std::unique_ptr<CFollowUps> table = list.GetFollowUps();
  TraceFollowUpOperation("FollowUpTheMember", *table);
  const CFollowUpSeries series(*table);
  // The same row the due test looked at: the first live one for a new prospect, never a
  // deleted row 0, whose message file is gone.
  const int next = series.GetNextPosition(member.GetLastFollowUpId());
  if (!series.IsRow(next)) return;
  const CFollowUpSeries::Row& followUp = series.GetRow(next);
  CMessage message(*table->GetAt(next).GetMessageTemplate());

  WriteEventLogFromResource(LOG_INFO, IDS_FOLLOWING_UP, member.GetEmail().c_str(), message.GetSubject().c_str());
  if ((list.GetLoopProtection() & kLoopSignOutgoing) != 0) message.SetShouldSign(true);
  message.SetSourceHint("Follow-up: " + followUp.name);
  message.SetOriginListId(list.GetGuid());
  const std::string email = member.GetEmail();
  // Queued first, then recorded on the prospect; whatever fails in between takes the
  // queued files back, so that the prospect stays due and gets this follow-up once, at a
  // later pass. The time is written before the identifier: a row that kept only the new
  // time puts the follow-up off by its interval, one that kept only the identifier would
  // skip it.
  CQueueWatch queued;
  try {
    {
      // A fresh table: nothing of the previous prospect or of the rules pass shows here.
      CDataFieldScope scope;
      ResetDataFieldsFor(message, list);
      SendMessageToMember(message, list, member, queueFolder);
    }
    member.SetLastFollowUpTime(std::time(nullptr));
    member.SetLastFollowUpId(followUp.identifier);
  } catch (...) {
    TakeBackQueued(queued, email);
    throw;
  }
}
