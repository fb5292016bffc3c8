// Copies for many recipients; see Distribution.h.
#include "Quillora/engine/outgoing/Distribution.h"

#include <chrono>
#include <memory>
#include <thread>

#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/engine/outgoing/AddressSafety.h"
#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"

namespace {

// Turns one message into separate copies, each readdressed and handed to PrepareAndQueueMessage,
// while the caller's message stays unchanged. Copies for members go through SendToMember, which
// sets the member's custom values as data fields for the length of that one copy. Plain addresses
// are expanded with the data fields in force at the call and checked before they are used.
constexpr auto kPauseBetweenProspects = std::chrono::milliseconds(10);

std::vector<std::string> MemberFieldNames(CMailingList& list) { return list.GetMemberCustomFields()->GetFieldNames(); }

void SendToMember(const CMessage& message, const std::vector<std::string>& fieldNames, CMember& member,
                  const std::string& queueFolder) {
  const std::string fullName = JoinFullName(member.GetFirstName(), member.GetMiddleName(), member.GetLastName());
  const std::string email = member.GetEmail();
  CMessage copy(message);
  copy.SetTo(fullName.empty() ? email : FormatMailbox(fullName, email));
  // The member's values go into a pushed level so that they cannot reach the next member's copy.
  // Each way out pops it once, and a failure is passed on, which ends the loop over the members.
  PushDataFields();
  try {
    SetMemberDataFields(fieldNames, member);
    PrepareAndQueueMessage(copy, queueFolder);
  } catch (...) {
    PopDataFields();
    throw;
  }
  PopDataFields();
}

// One address, checked; "" when the entry cannot be sent to.
bool IsSingleSafeAddress(const std::string& entry) {
  return CountAddressListItems(entry) == 1 && IsSafeAddress(GetEmailAddress(GetFirstAddress(entry)));
}

}  // namespace

void SendMessageToMember(const CMessage& message, CMailingList& list, CMember& member, const std::string& queueFolder) {
  SendToMember(message, MemberFieldNames(list), member, queueFolder);
}

void SendMessageToAddresses(const CMessage& message, const std::vector<std::string>& addresses, CMailingList& list,
                            const std::string& queueFolder) {
  for (size_t i = 0; i < addresses.size() && !IsStopRequested(); ++i) {
    CMessage copy(message);
    std::string address = addresses[i];
    ExpandDataFields(&address, false);
    if (!IsSingleSafeAddress(address)) {
      WriteEventLog(LOG_ERROR, "Invalid value of custom field in an address \\\"" + address +
                                   "\\\" on the list of recipients while sending the message \\\"" +
                                   copy.GetSubject() + "\\\".");
      continue;
    }
    copy.SetTo(address);
    // This only asks for the signature; PrepareAndQueueMessage signs later, after the expansion.
    if ((list.GetLoopProtection() & kLoopSignOutgoing) != 0) copy.SetShouldSign(true);
    PrepareAndQueueMessage(copy, queueFolder);
  }
}

void SendMessageToListMembers(const CMessage& message, CMailingList& list, bool toActive, bool toInactive,
                              const std::string& queueFolder) {
  std::unique_ptr<CMembers> members = list.GetMembers();
  const std::vector<std::string> fieldNames = MemberFieldNames(list);
  // Taken once, so rows added while the loop runs are not visited.
  const int count = members->GetCount();
  for (int row = 0; row < count; ++row) {
    if (IsStopRequested()) break;
    CMember member = members->GetAt(row);
    if (member.IsDeleted()) continue;
    // The member's state picks the flag that decides: with both flags true each live member gets a
    // copy, with both false none does.
    if (!(member.IsInactive() ? toInactive : toActive)) continue;
    SendToMember(message, fieldNames, member, queueFolder);
    std::this_thread::sleep_for(kPauseBetweenProspects);
  }
}
