// Outgoing-message preparation; see PrepareMessage.h.
#include "Quillora/engine/outgoing/PrepareMessage.h"

#include <array>
#include <ctime>
#include <string_view>
#include <utility>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/MailboxSyntax.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/Version.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/outgoing/AddressSafety.h"
#include "Quillora/engine/outgoing/MessageDate.h"
#include "Quillora/engine/outgoing/MessageIds.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/SentMessages.h"

namespace {

constexpr CSettingKey kMailerSetting{"Service", "Mailer", "", 0};
constexpr std::array<const char*, 5> kAddressHeaders = {"To", "CC", "BCC", "From", "Reply-To"};
constexpr size_t kRecipientHeaders = 3;  // the first three

SentMessageSigner StoreSigner() {
  return [](CMessage& message) { SignSentMessage(message); };
}

SentMessageSigner& Signer() {
  static SentMessageSigner signer = StoreSigner();
  return signer;
}

// The local date ("%x") and time ("%X") of the moment, for the Date and Time fields.
std::pair<std::string, std::string> FormatLocalDateAndTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char date[128], time[128];
  // The user's own short date form is wanted here, two-digit years and all.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
  const size_t dateLength = std::strftime(date, sizeof date, "%x", &local);
#pragma GCC diagnostic pop
  const size_t timeLength = std::strftime(time, sizeof time, "%X", &local);
  return {std::string(date, dateLength), std::string(time, timeLength)};
}

// A header set from an override, which then goes away.
void ApplyOverride(CMessage& message, std::string_view overrideHeader, std::string_view header) {
  const std::string value = message.GetHeader(overrideHeader);
  if (value.empty()) return;
  message.SetHeader(header, value);
  message.RemoveHeader(overrideHeader);
}

std::array<int, kAddressHeaders.size()> CountAddresses(const CMessage& message) {
  std::array<int, kAddressHeaders.size()> counts{};
  for (size_t i = 0; i < kAddressHeaders.size(); ++i)
    counts[i] = CountAddressListItems(message.GetHeader(kAddressHeaders[i]));
  return counts;
}

// The reason the address headers refuse the message, "" when they are sound.
std::string CheckAddresses(const CMessage& message, const std::array<int, kAddressHeaders.size()>& before) {
  // Mail goes to mailboxes only: a recipient taken from received mail may be group
  // syntax or a route that merely mentions someone else's address.
  if (!IsMailboxAddress(message.GetToEmail())) return "it has no valid recipient";
  for (size_t i = 0; i < kAddressHeaders.size(); ++i) {
    const std::string value = message.GetHeader(kAddressHeaders[i]);
    if (CountAddressListItems(value) > before[i])
      return std::string("a data field added an address to ") + kAddressHeaders[i];
    const bool recipients = i < kRecipientHeaders;
    if (!(recipients ? AreMailboxes(value) : AreSafeAddresses(value)))
      return std::string("an address of ") + kAddressHeaders[i] + " is not valid";
  }
  return {};
}

// The escape of a received "$(": the field of the empty name, always empty here, stands
// between "$" and "(", so the one expansion pass gives the two characters back and never
// sees a placeholder in what the sender wrote.
constexpr std::string_view kReceivedOpen = "$(";
constexpr std::string_view kEscapedReceivedOpen = "$$()(";

void EscapeReceivedOpenings(std::string& text) {
  if (text.find(kReceivedOpen) == std::string::npos) return;
  std::string escaped;
  size_t from = 0;
  for (size_t at = text.find(kReceivedOpen); at != std::string::npos; at = text.find(kReceivedOpen, from)) {
    escaped.append(text, from, at - from).append(kEscapedReceivedOpen);
    from = at + kReceivedOpen.size();
  }
  escaped.append(text, from, std::string::npos);
  text = std::move(escaped);
}

// A message that holds received text: its root fields stay as they are (what the engine
// set there was expanded when it was set); its two texts are personalised, the rule's
// header and footer in them, while the sender's escaped "$(" come back as they were.
void ExpandAroundReceivedText(CMessage& message) {
  SetLiteralDataField("", "", false);
  message.TransformTexts(ExpandDataFieldsCallback);
}

// A root field that cannot be written in lines of mail (one of structure, such as the
// References a forward keeps, whose one identifier is longer than a line) would have
// strict servers refuse the message at every try: it is left out, with a WARNING that
// names it. Text fields and addresses are always written in short lines; the Content-
// fields stay, as the body cannot be read without them.
void LeaveOutFieldsTooLongForMail(CMessage& message, const std::string& recipient) {
  CMimeHeader& header = message.GetRoot()->GetHeaderList();
  for (size_t i = header.GetFields().size(); i-- > 0;) {
    const CMimeHeaderField& field = header.GetFields()[i];
    if (IsContentHeaderName(field.GetName()) || field.FitsMailLines()) continue;
    WriteEventLog(LOG_WARNING,
                  "The header field \"%s\" of the message \"%s\" to %s is left out: it holds a word longer than a "
                  "line of mail may be.\n",
                  field.GetName().c_str(), message.GetSubject().c_str(), recipient.c_str());
    header.SetValueAt(i, "");
  }
}

bool IsBlockedRecipient(const std::string& address) {
  Engine::CBlockedAddresses blocked;
  return blocked.Open().IsBlocked(address);
}

}  // namespace

void KeepReceivedTextLiteral(CMessage& message) {
  message.MarkAsReceivedText();
  message.TransformTexts([](std::string& text, bool) { EscapeReceivedOpenings(text); });
}

void SetSentMessageSigner(SentMessageSigner signer) { Signer() = signer ? std::move(signer) : StoreSigner(); }

std::string GetMailerText() {
  std::string mailer = ReadStringSettingByKey(kMailerSetting);
  if (!mailer.empty()) return mailer;
  return std::string(QUILLORA_PRODUCT_NAME) + ' ' + QUILLORA_PRODUCT_VERSION + '.' + GetBuildNumber();
}

void SetStandardHeaders(CMimeMessage& message, std::time_t now) {
  message.SetHeader("Date", FormatDateHeader(now));
  message.SetHeader("X-Mailer", GetMailerText());
  message.SetHeader("Mime-Version", "1.0");
}

void PrepareAndQueueMessage(CMessage& message, const std::string& queueFolder) {
  CDataFieldScope scope;
  SetMessageDataFields(message);

  // The recipient's fields describe the message before its overrides; To may hold a name
  // from received mail, so they are literal values.
  SetLiteralDataField("Email", message.GetToEmail(), false);
  const std::string toName = message.GetToName();
  SetLiteralDataField("Name", toName, false);
  std::string first, middle, last;
  SplitFullName(toName, first, middle, last);
  SetLiteralDataField("First-Name", first, false);
  SetLiteralDataField("Last-Name", last, false);

  const std::string toBefore = message.GetTo();
  const std::string toOverride = message.GetToOverride();
  if (!toOverride.empty()) {
    message.SetTo(toOverride);
    message.RemoveHeader(kToOverrideHeader);
    message.SetHeader(kRecipientOverrideHeader, toBefore);
  }
  ApplyOverride(message, kFromOverrideHeader, "From");
  ApplyOverride(message, kReplyToOverrideHeader, "Reply-To");
  ApplyOverride(message, kSubjectOverrideHeader, "Subject");

  const std::time_t now = std::time(nullptr);
  SetStandardHeaders(message, now);
  const std::string loopAddress = message.GetFromEmail();
  message.SetHeader("X-Loop", loopAddress);
  message.SetHeader(kLoopHeader, loopAddress);
  WriteEventLog(LOG_DEBUG, "Original Reply-To: " + message.GetReplyTo());

  const auto [localDate, localTime] = FormatLocalDateAndTime(now);
  SetLiteralDataField("Date", localDate, false);
  SetLiteralDataField("Time", localTime, false);
  const auto addressCounts = CountAddresses(message);
  if (message.HoldsReceivedText())
    ExpandAroundReceivedText(message);
  else
    ExpandMessageDataFields(&message);
  WriteEventLog(LOG_DEBUG, "Ultimate Reply-To: " + message.GetReplyTo());

  const std::string refusal = CheckAddresses(message, addressCounts);
  if (!refusal.empty()) {
    WriteEventLog(LOG_ERROR, "Rejected message \"" + message.GetSubject() + "\" to " + message.GetTo() +
                                 " because " + refusal + ".");
    return;
  }

  if (message.ShouldSign()) Signer()(message);

  const std::string recipient = message.GetToEmail();
  if (IsBlockedRecipient(recipient)) {
    WriteEventLog(LOG_WARNING, "Rejected message \"" + message.GetSubject() + "\" to " + recipient +
                                   " because the recipient's email address is on the list of blocked addresses.");
    return;
  }
  if (!message.GetHeader(kUpdateAttachmentsHeader).empty()) message.ReloadAttachments();
  // Set after the expansion, which it needs not, and from the From the expansion made.
  SetOwnMessageId(message);
  // Received text (a forward, a redirect) may hold lines longer than mail allows, which a
  // strict server refuses at every try: such parts leave in an encoding of short lines.
  if (const int reencoded = message.EncodeLongLineParts(); reencoded > 0)
    WriteEventLog(LOG_DEBUG, "The message \"%s\" to %s had lines too long for mail: %i part(s) re-encoded.\n",
                  message.GetSubject().c_str(), recipient.c_str(), reencoded);
  LeaveOutFieldsTooLongForMail(message, recipient);
  QueueMessage(message, queueFolder);
}
