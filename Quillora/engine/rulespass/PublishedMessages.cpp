// Published messages; see PublishedMessages.h.
#include "Quillora/engine/rulespass/PublishedMessages.h"

#include <memory>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/Distribution.h"
#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/rulespass/AccountGroups.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

namespace {

// The live prospect that the first To address names; -1 when none.
int FindAddressedProspect(const CMessage& message, CMembers& members) {
  const int index = members.FindByEmail(message.GetToEmail());
  if (index < 0 || members.GetAt(index).IsDeleted()) return -1;
  return index;
}

bool IsPublishedTo(const CMessage& message, CMailingList& list) {
  // Compared exactly: a GUID is one spelling.
  return message.GetHeader(kListGuidHeader) == list.GetGuid();
}

// A published message that reaches no prospect would otherwise go through the rules
// unnoticed, and the user would wait for a broadcast that never went: it is named here.
// The autoresponder it was published to is "" when none of the mailbox serves it now
// (deleted, disabled, out of its window since), else the To address is no live prospect.
void ReportUndistributed(const CMessage& message, const std::string& publishedTo) {
  const std::string subject = "\"" + message.GetSubject() + "\"";
  if (publishedTo.empty()) {
    WriteEventLog(LOG_WARNING, "The message " + subject + " was published to the autoresponder " +
                                   message.GetHeader(kListGuidHeader) +
                                   ", which does not serve this mailbox now; it goes through the rules like "
                                   "received mail.\n");
  } else {
    WriteEventLog(LOG_WARNING, "The message " + subject + " was published to " + message.GetToEmail() +
                                   ", who is not a prospect of the autoresponder \"" + publishedTo +
                                   "\"; it goes through the rules like received mail.\n");
  }
}

}  // namespace

bool HasListGuidHeader(const CMessage& message) { return !message.GetHeader(kListGuidHeader).empty(); }

bool IsBroadcastForList(const CMessage& message, CMailingList& list) {
  return IsPublishedTo(message, list) && message.GetTo().empty();
}

bool IsDirectMessageToProspect(const CMessage& message, CMailingList& list) {
  if (!IsPublishedTo(message, list)) return false;
  std::unique_ptr<CMembers> members = list.GetMembers();
  return FindAddressedProspect(message, *members) >= 0;
}

void SendDirectMessageToProspect(const CMessage& message, CMailingList& list, const std::string& queueFolder) {
  std::unique_ptr<CMembers> members = list.GetMembers();
  const int index = FindAddressedProspect(message, *members);
  if (index < 0) ThrowInvalidArgumentsError("_applyrules", 795);
  CMember member = members->GetAt(index);
  SendMessageToMember(message, list, member, queueFolder);
}

void SendToActiveProspects(const CMessage& message, CMailingList& list, const std::string& queueFolder) {
  SendMessageToListMembers(message, list, true, false, queueFolder);
}

void MarkMessageForList(CMessage& message, CMailingList& list) {
  message.SetHeader(kListGuidHeader, list.GetGuid());
  message.SetTo("");
}

bool PrepareMessageForLists(CMessage& message, CMailingLists& lists, AccountGroup& group,
                            const std::map<int, std::string>& outgoingFolders) {
  if (!HasListGuidHeader(message)) return false;
  std::string publishedTo;
  for (const ListEntry& entry : group.entries) {
    if (IsStopRequested()) return false;
    CMailingList list = lists.GetAt(entry.row);
    const std::string& queueFolder = outgoingFolders.at(entry.row);
    ResetDataFieldsFor(message, list);
    if (IsDirectMessageToProspect(message, list)) {
      SendDirectMessageToProspect(message, list, queueFolder);
      return true;
    }
    if (IsBroadcastForList(message, list)) {
      SendToActiveProspects(message, list, queueFolder);
      return true;
    }
    if (IsPublishedTo(message, list)) publishedTo = list.GetName();
  }
  ReportUndistributed(message, publishedTo);
  return false;
}

void SubmitMessageToList(CMailingList& list, CMessage& message) {
  MarkMessageForList(message, list);
  // QueueMessage writes under a temporary name and renames into the batch folder, so the
  // worker never reads a half-written broadcast.
  QueueMessage(message, GetInboxFolder(list));
}

void SubmitTestMessageToList(const std::string& address, CMailingList& list, const CMessage& message) {
  CMessage copy(message);
  MarkMessageForList(copy, list);
  copy.SetTo(address);
  QueueMessage(copy, GetInboxFolder(list));
}
