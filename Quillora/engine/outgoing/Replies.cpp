// Replies; see Replies.h.
#include "Quillora/engine/outgoing/Replies.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/ControlHeaders.h"
#include "Quillora/engine/outgoing/MessageIds.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/messaging/DataFieldNames.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"

namespace {

// Splits one full name and stores its parts under the three given field ids, so the From name and
// the sender name are taken apart alike.
void SetNameParts(const std::string& fullName, uint32_t firstId, uint32_t middleId, uint32_t lastId) {
  std::string first, middle, last;
  SplitFullName(fullName, first, middle, last);
  SetLiteralDataFieldById(firstId, first, false);
  SetLiteralDataFieldById(middleId, middle, false);
  SetLiteralDataFieldById(lastId, last, false);
}

// Drops white space inside the text as well as at its ends, so a Return-Path written "< >" still
// compares equal to "<>".
std::string WithoutWhiteSpace(std::string_view text) {
  std::string result;
  for (const char c : text)
    if (!IsTrimmedSpace(c)) result.push_back(c);
  return result;
}

// Why the message must get no automatic reply, "" when it may.
std::string AutomaticMessageMark(const CMimeMessage& incoming) {
  if (WithoutWhiteSpace(incoming.GetHeader("Return-Path")) == "<>") return "Return-Path <>";
  const std::string autoSubmitted = TrimText(incoming.GetHeader("Auto-Submitted"));
  // An absent or blank header is no mark, and "No" in any case is none either. A value such as
  // "auto-replied" returns "Auto-Submitted auto-replied", which the log line quotes.
  if (!autoSubmitted.empty() && !Platform::EqualsNoCase(autoSubmitted, "no"))
    return "Auto-Submitted " + autoSubmitted;
  const std::string precedence = TrimText(incoming.GetHeader("Precedence"));
  // The whole trimmed value must match, whatever its case: "Bulk" gives "Precedence Bulk", while
  // "bulk mail" matches nothing.
  for (const char* automatic : {"bulk", "junk", "list"})
    if (Platform::EqualsNoCase(precedence, automatic)) return "Precedence " + precedence;
  return {};
}

}  // namespace

// Fills both the reply and the current data-field table. The sender is tested late, so after a
// throw the reply is already overwritten and addressed, and the caller must not send it.
void CreateReply(const CMessage& incoming, const CMessage& response, CMessage& reply) {
  // The assignment replaces everything in reply, so To and the reply marks must come after it.
  reply = response;
  reply.SetTo(FormatSenderAddress(incoming));
  MarkAsReplyTo(incoming, reply);

  SetLiteralDataFieldById(IDS_DF_ORIGINAL_HEADER, incoming.GetHeaderText(), false);
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_TO, incoming.GetTo(), false);
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_FROM, incoming.GetFrom(), false);
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_SUBJECT, incoming.GetSubject(), false);
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_DATE, incoming.GetDate(), false);
  // The Original-From fields come from the message's own From. The Original-Sender fields further
  // down prefer the data fields Email and Name, so the two groups can differ when a parse field
  // has overwritten those.
  const std::string fromName = GetFriendlyName(GetFirstAddress(incoming.GetFrom()));
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_FROM_NAME, fromName, false);
  SetNameParts(fromName, IDS_DF_ORIGINAL_FROM_FIRST_NAME, IDS_DF_ORIGINAL_FROM_MIDDLE_NAME,
               IDS_DF_ORIGINAL_FROM_LAST_NAME);
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_FROM_EMAIL, incoming.GetFromEmail(), false);
  std::string body;
  // When the extraction fails the field holds the text "(empty)", so a template that quotes the
  // body still shows something.
  if (!RegexExtract(incoming.GetPlainText(), "(.*)", "$1", &body)) body = "(empty)";
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_BODY, body, false);

  const std::string sender = GetSenderEmail(incoming);
  // A missing From reads as "(none)", which is no address to reply to; nor is any text
  // that is not a mailbox.
  if (!IsSenderAddress(sender)) {
    // An empty sender and "(none)" share one wording; other text is described by
    // DescribeUnmailableSender. SendReply makes the same test before it calls, but
    // CreateReplyFromHeaders does not, so its callers must expect this exception.
    const std::string reason = sender.empty() || sender == "(none)"
                                   ? "sender's address is empty (may be a delivery notification)"
                                   : DescribeUnmailableSender(sender);
    ThrowVekException("Failed to create reply to the message \"" + incoming.GetSubject() + "\" because " + reason +
                      ".");
  }
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_SENDER_EMAIL, sender, false);
  const std::string senderName = GetSenderName(incoming);
  SetLiteralDataFieldById(IDS_DF_ORIGINAL_SENDER_NAME, senderName, false);
  // Without a sender name the substitute goes into the first, middle and last name alike, while
  // the full-name field set above stays empty.
  if (senderName.empty()) {
    const std::string substitute = GetSubstituteName();
    SetLiteralDataFieldById(IDS_DF_ORIGINAL_SENDER_FIRST_NAME, substitute, false);
    SetLiteralDataFieldById(IDS_DF_ORIGINAL_SENDER_MIDDLE_NAME, substitute, false);
    SetLiteralDataFieldById(IDS_DF_ORIGINAL_SENDER_LAST_NAME, substitute, false);
  } else {
    SetNameParts(senderName, IDS_DF_ORIGINAL_SENDER_FIRST_NAME, IDS_DF_ORIGINAL_SENDER_MIDDLE_NAME,
                 IDS_DF_ORIGINAL_SENDER_LAST_NAME);
  }
  WriteEventLog(LOG_INFO, "Replying to message \"" + incoming.GetSubject() + "\" from " + sender +
                              " with message \"" + reply.GetSubject() + "\"\n");
}

// Writes the headers out as text and parses that into a temporary message, because CreateReply
// needs a CMessage. The sender is still read from the current data fields first, so these must
// already belong to the same message.
void CreateReplyFromHeaders(const CMimeHeader& headers, const CMessage& response, CMessage& reply) {
  std::string text;
  headers.ToString(text);
  CMessage incoming;
  incoming.Parse(text);
  CreateReply(incoming, response, reply);
}

bool IsAutomaticReplyAllowed(const CMimeMessage& incoming) {
  const std::string mark = AutomaticMessageMark(incoming);
  if (mark.empty()) return true;
  WriteEventLog(LOG_INFO, "No automatic reply to the message \"" + incoming.GetSubject() + "\" from " +
                              incoming.GetFromEmail() + ": it is an automatic message (" + mark + ").");
  return false;
}

// Both refusals come before CreateReply, so a message that gets no reply leaves the Original-*
// fields untouched and raises no exception for its sender.
bool SendReply(const CMessage& incoming, const CMessage& response, CMailingList& list, const std::string& sourceHint,
               const std::string& queueFolder) {
  if (!IsAutomaticReplyAllowed(incoming)) return false;
  if (const std::string sender = GetSenderEmail(incoming); !IsSenderAddress(sender)) {
    WriteEventLog(LOG_WARNING, "No reply to the message \"" + incoming.GetSubject() + "\" because " +
                                   DescribeUnmailableSender(sender) + ".");
    return false;
  }
  CMessage reply;
  CreateReply(incoming, response, reply);
  // The marks must follow CreateReply, which assigns the response over the whole reply and would
  // wipe out those set earlier.
  reply.SetSourceHint(sourceHint);
  reply.SetOriginListId(list.GetGuid());
  // Signed in the preparation, after the overrides, so the store holds the real recipient.
  if ((list.GetLoopProtection() & kLoopSignOutgoing) != 0) reply.SetShouldSign(true);
  // Reached only with a complete reply. A failure that throws here goes on to the caller, so true
  // is returned only after this call came back.
  PrepareAndQueueMessage(reply, queueFolder);
  return true;
}

void RedirectLoopingMessage(CMessage& received, const std::string& address, const std::string& queueFolder) {
  // To is set before the copy is made, so the received message and the redirected copy both carry
  // the redirect address.
  received.SetTo(address);
  // The autoresponders after this one test the message as it came, copies included; only
  // the redirected copy goes without them, marked as sent by a machine.
  CMessage redirected(received);
  RemoveOutsideControlHeaders(redirected);
  KeepReceivedTextLiteral(redirected);
  // Every field of each name: a message may carry a name twice.
  for (const char* copies : {"CC", "BCC"})
    while (redirected.GetRoot()->GetHeaderList().HasHeader(copies)) redirected.RemoveHeader(copies);
  // The mark is set after the removal of outside control headers, so that step cannot take it away
  // again.
  SetAutoSubmitted(redirected, kAutoGenerated);
  PrepareAndQueueMessage(redirected, queueFolder);
}
