// Published messages; see PublishedMessages.h.
#include "Quillora/engine/rulespass/PublishedMessages.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "Platform/AsciiCase.h"
#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/actions/ProspectChanges.h"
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
  // In any letter case, as the hand-on reads it: a GUID is a number, and a hand-on that
  // gave the message to this mailbox for its autoresponder must not see it dropped here.
  return Platform::EqualsNoCase(TrimText(message.GetHeader(kListGuidHeader)), list.GetGuid());
}

// A prospects page holds the change mutex from its opening to its OK or Cancel, and only
// its OK adds the prospects it imported, whose opt-in confirmations are published at once.
// One try, without a wait: the message waits either way, and the step must not stall.
bool IsProspectsPageOpen() {
  CSafeMutex changeMutex(kProspectChangeMutexName);
  Platform::NamedMutexLock change(changeMutex, false);
  return !change.Lock(std::chrono::milliseconds(0));
}

// Why an autoresponder that reads the mailbox has no entry in the pass.
std::string WhyNotServed(CMailingList& list) {
  if (!list.IsComplete()) return "is not saved yet";
  if (!list.IsEnabled()) return "is disabled";
  if (!list.IsActiveNow()) return "is outside its send window now";
  // Served but left out of the groups: AddListEntries has said why.
  return "cannot send in this pass";
}

// The message leaves the inbox and nothing is sent: said with what names it, since the
// user waits for mail that never goes.
void ReportDropped(const std::string& subject, const std::string& why) {
  WriteEventLog(LOG_WARNING, "The message \"" + subject + "\" was published to " + why +
                                 "; it is removed from the inbox, and nothing is sent.\n");
}

PublishedFate Drop(const CMessage& message, const std::string& why) {
  ReportDropped(message.GetSubject(), why);
  return PublishedFate::Dropped;
}

// A served autoresponder: every active prospect, or the one the To names.
PublishedFate PublishToServedList(const CMessage& message, CMailingList& list, const std::string& queueFolder,
                                  CPublishedWaits& waits) {
  ResetDataFieldsFor(message, list);
  if (IsDirectMessageToProspect(message, list)) {
    SendDirectMessageToProspect(message, list, queueFolder);
    return PublishedFate::Distributed;
  }
  if (IsBroadcastForList(message, list)) {
    SendToActiveProspects(message, list, queueFolder);
    return PublishedFate::Distributed;
  }
  if (IsProspectsPageOpen()) {
    waits.Note(list.GetName(), "has no prospect " + message.GetToEmail() + " yet, and a prospects page is open");
    return PublishedFate::Waits;
  }
  return Drop(message, message.GetToEmail() + ", who is not a prospect of the autoresponder \"" + list.GetName() + "\"");
}

}  // namespace

void CPublishedWaits::Note(const std::string& listName, const std::string& reason, const std::string& kind) {
  for (Wait& wait : m_waits) {
    if (wait.kind == kind && wait.listName == listName && wait.reason == reason) {
      ++wait.messages;
      return;
    }
  }
  m_waits.push_back(Wait{kind, listName, reason, 1});
}

void CPublishedWaits::Report(const std::string& hostAddress) const {
  std::vector<std::string> kinds;
  for (const Wait& wait : m_waits)
    if (std::find(kinds.begin(), kinds.end(), wait.kind) == kinds.end()) kinds.push_back(wait.kind);
  for (const std::string& kind : kinds) {
    int messages = 0;
    std::string reasons;
    for (const Wait& wait : m_waits) {
      if (wait.kind != kind) continue;
      messages += wait.messages;
      reasons += (reasons.empty() ? "" : "; ") + std::string("the autoresponder \"") + wait.listName + "\" " +
                 wait.reason + " (" + std::to_string(wait.messages) + ")";
    }
    WriteEventLog(LOG_WARNING, std::to_string(messages) + " " + kind + " message(s) in the inbox folder of account \"" +
                                   hostAddress + "\" wait for a later pass, and nothing is sent for them now: " +
                                   reasons + ".\n");
  }
}

bool HasListGuidHeader(const CMessage& message) { return !message.GetHeader(kListGuidHeader).empty(); }

int FindLiveAutoresponder(CMailingLists& lists, const std::string& guid) {
  const std::string wanted = TrimText(guid);
  const int count = lists.GetCount();
  for (int row = 0; row < count; ++row) {
    CMailingList list = lists.GetAt(row);
    if (!list.IsDeleted() && Platform::EqualsNoCase(list.GetGuid(), wanted)) return row;
  }
  return -1;
}

void NoteUnservedAutoresponder(CMailingList& list, const AccountGroup& group, CPublishedWaits& waits,
                               const std::string& kind) {
  // Its autoresponder went to another mailbox after this pass began: the next pass hands
  // the message on to it (InboxFolderFollow.h).
  if (GetInAccountName(list) != group.inAccount.AccountName) {
    waits.Note(list.GetName(), "reads another mailbox now, whose inbox folder the next pass gives the message to",
               kind);
    return;
  }
  waits.Note(list.GetName(), WhyNotServed(list), kind);
}

void ReportPublishedToDeletedAutoresponder(const std::string& subject, const std::string& guid) {
  ReportDropped(subject, "the autoresponder " + guid + ", which no longer exists");
}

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

PublishedFate PrepareMessageForLists(CMessage& message, CMailingLists& lists, AccountGroup& group,
                                     const std::map<int, std::string>& outgoingFolders, CPublishedWaits& waits) {
  if (!HasListGuidHeader(message)) return PublishedFate::NotPublished;
  for (const ListEntry& entry : group.entries) {
    // Kept for the next pass, as any message that a stop interrupts.
    if (IsStopRequested()) return PublishedFate::Waits;
    CMailingList list = lists.GetAt(entry.row);
    if (IsPublishedTo(message, list)) return PublishToServedList(message, list, outgoingFolders.at(entry.row), waits);
  }
  const std::string guid = message.GetHeader(kListGuidHeader);
  const int row = FindLiveAutoresponder(lists, guid);
  if (row < 0) {
    ReportPublishedToDeletedAutoresponder(message.GetSubject(), guid);
    return PublishedFate::Dropped;
  }
  CMailingList list = lists.GetAt(row);
  NoteUnservedAutoresponder(list, group, waits);
  return PublishedFate::Waits;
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
