// Forwarding and the rule's own message; see RuleSending.h.
#include "Quillora/engine/actions/RuleSending.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/actions/ActionStrings.h"
#include "Quillora/engine/outgoing/AddressSafety.h"
#include "Quillora/engine/outgoing/ControlHeaders.h"
#include "Quillora/engine/outgoing/Distribution.h"
#include "Quillora/engine/outgoing/MessageIds.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/messaging/DataFieldNames.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rule.h"

namespace {

constexpr CSettingKey kForwardClearCopiesSetting{"Service", "ForwardClearCCAndBCC", "", 1};
constexpr const char* kListNameHeader = "X-List-Name";

void RemoveEveryField(CMessage& message, const char* name) {
  // RemoveHeader takes one field per call; a message may carry a name twice.
  while (message.GetRoot()->GetHeaderList().HasHeader(name)) message.RemoveHeader(name);
}

// The footer or header message's body, as HTML when it has an HTML part.
void AddBodyOf(const CMessage& addition, CMessage& copy, bool inFront) {
  const std::string body = addition.GetBody();
  const bool isHtml = !addition.IsPlainText();
  if (inFront)
    copy.PrependToBody(body, isHtml);
  else
    copy.AppendToBody(body, isHtml);
}

// The conversions the rule asks for; the numbered text of the first that fails, 0 when
// all went.
uint32_t ConvertCopy(CRule& rule, CMessage& copy) {
  if (rule.GetConvertToPlainText() != 0 && !copy.ConvertToPlainText()) return IDS_CANNOT_CONVERT_TO_TEXT;
  if (rule.GetStripAttachments() != 0 && !copy.RemoveAllAttachments()) return IDS_CANNOT_STRIP_ATTACHMENTS;
  if (rule.GetTrimForWireless() != 0 && !copy.ConvertToSms()) return IDS_CANNOT_MAKE_WIRELESS;
  return 0;
}

// The override text with the current data fields expanded. The values may come from the
// received message, so they may neither add an address to what the text names nor bring
// an unsafe one into it: false then.
bool ExpandAddressOverride(const std::string& text, std::string& expanded) {
  expanded = text;
  ExpandDataFields(&expanded, false);
  if (expanded.empty()) return true;
  return CountAddressListItems(expanded) <= CountAddressListItems(text) && AreSafeAddresses(expanded);
}

// The From, Reply-To and To overrides of the rule on the copy, in that order; false, with
// an ERROR line, when one of them is refused.
bool SetAddressOverrides(CRule& rule, CMessage& copy) {
  using Apply = void (*)(CMessage&, const std::string&);
  struct Override {
    int on;
    const std::string& text;
    const char* name;
    Apply apply;
  };
  const Override overrides[] = {
      // The From override stands for the Reply-To too, unless the rule overrides that itself.
      {rule.GetOverrideFrom(), rule.GetOverrideFromText(), "From",
       [](CMessage& message, const std::string& value) {
         message.SetFromOverride(value);
         message.SetReplyToOverride(value);
       }},
      {rule.GetOverrideReplyTo(), rule.GetOverrideReplyToText(), "Reply-To",
       [](CMessage& message, const std::string& value) { message.SetReplyToOverride(value); }},
      {rule.GetOverrideTo(), rule.GetOverrideToText(), "To",
       [](CMessage& message, const std::string& value) { message.SetToOverride(value); }},
  };
  for (const Override& item : overrides) {
    if (item.on == 0) continue;
    std::string expanded;
    if (!ExpandAddressOverride(item.text, expanded)) {
      WriteEventLog(LOG_ERROR, "The message \"" + copy.GetSubject() + "\" is not forwarded because its " +
                                   item.name + " override \"" + expanded + "\" is not a valid list of addresses.");
      return false;
    }
    item.apply(copy, expanded);
  }
  return true;
}

void SetSubjectOverride(CRule& rule, CMessage& copy) {
  // The received subject is outside text: inserted as it stands.
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_SUBJECT, copy.GetSubject(), false);
  std::string subject = rule.GetSubjectTemplate();
  ExpandDataFields(&subject, false);
  copy.SetSubjectOverride(subject);
}

// The copy to the address list, then to the prospects in the states chosen; false when a
// stop was requested meanwhile.
bool SendCopies(const CMessage& copy, const std::vector<std::string>& addresses, CMailingList& list, bool toActive,
                bool toInactive, const std::string& prospectsLine, const std::string& outgoingFolder) {
  SendMessageToAddresses(copy, addresses, list, outgoingFolder);
  if (IsStopRequested()) return false;
  if (toActive || toInactive) {
    WriteEventLog(LOG_INFO, prospectsLine);
    SendMessageToListMembers(copy, list, toActive, toInactive, outgoingFolder);
  }
  return !IsStopRequested();
}

}  // namespace

void MarkRuleOutput(CMessage& message, const CRule& rule, CMailingList& list) {
  message.SetSourceHint(rule.GetName());
  message.SetOriginListId(list.GetGuid());
}

bool ForwardMessage(const CMessage& received, CRule& rule, CMailingList& list, const std::string& outgoingFolder) {
  const bool goOn = rule.GetStopProcessing() == 0;
  CMessage copy(received);
  RemoveOutsideControlHeaders(copy);
  // Received mail sent on by a rule, not a message the user wrote.
  SetAutoSubmitted(copy, kAutoGenerated);
  // Before the header and footer: those are the user's and are personalised per copy.
  KeepReceivedTextLiteral(copy);
  MarkRuleOutput(copy, rule, list);
  if (ReadIntSettingByKey(kForwardClearCopiesSetting) != 0) {
    RemoveEveryField(copy, "CC");
    RemoveEveryField(copy, "BCC");
  }
  if (rule.GetAddFooter() != 0) AddBodyOf(rule.GetFooter(), copy, false);
  if (rule.GetAddHeader() != 0) AddBodyOf(rule.GetHeader(), copy, true);
  if (const uint32_t failure = ConvertCopy(rule, copy); failure != 0) {
    WriteEventLogFromResource(LOG_WARNING, failure);
    return goOn;
  }
  if (!SetAddressOverrides(rule, copy)) return goOn;
  if (rule.GetOverrideSubject() != 0) SetSubjectOverride(rule, copy);
  if (rule.GetOverrideReturnPath() != 0) copy.SetHeader(kSenderOverrideHeader, rule.GetReturnPath());
  if (rule.GetSignForwardedMessage() != 0) copy.SetShouldSign(true);
  copy.SetHeader(kListNameHeader, list.GetName());
  return SendCopies(copy, rule.GetForwardAddresses(), list, rule.GetForwardToActiveProspects() != 0,
                    rule.GetForwardToInactiveProspects() != 0,
                    Platform::LoadResourceString(IDS_FORWARDING_TO_SUBSCRIBERS), outgoingFolder);
}

bool SendRuleMessage(const CMessage& message, CRule& rule, CMailingList& list, const std::string& outgoingFolder) {
  CMessage copy(message);
  copy.SetHeader(kListNameHeader, list.GetName());
  return SendCopies(copy, rule.GetSendAddresses(), list, rule.GetSendToActiveProspects() != 0,
                    rule.GetSendToInactiveProspects() != 0, "Sending the message to subscribers.\n", outgoingFolder);
}
