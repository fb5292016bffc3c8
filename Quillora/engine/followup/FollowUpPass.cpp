// The follow-up step; see FollowUpPass.h.
#include "Quillora/engine/followup/FollowUpPass.h"

#include <ctime>
#include <memory>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/engine/followup/FollowUpSeries.h"
#include "Quillora/engine/followup/FollowUpStrings.h"
#include "Quillora/engine/outgoing/Distribution.h"
#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/engine/outgoing/Replies.h"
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

}  // namespace

bool FollowUp(CMailingLists& lists, const CProspectSet& uncommitted) {
  WriteEventLog(LOG_DEBUGLVL2, std::string("### FollowUp\n"));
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
  {
    // A fresh table: nothing of the previous prospect or of the rules pass shows here.
    CDataFieldScope scope;
    ResetDataFieldsFor(message, list);
    SendMessageToMember(message, list, member, queueFolder);
  }
  member.SetLastFollowUpTime(std::time(nullptr));
  member.SetLastFollowUpId(followUp.identifier);
}
