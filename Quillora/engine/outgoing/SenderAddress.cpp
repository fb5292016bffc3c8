// Sender functions; see SenderAddress.h.
#include "Quillora/engine/outgoing/SenderAddress.h"

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/MailboxSyntax.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/outgoing/AddressSafety.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/Members.h"

// An Email field of blanks only counts as empty. The result may be "(none)", so callers test it
// with IsSenderAddress before mailing.
std::string GetSenderEmail(const CMimeMessage& message) {
  std::string email = TrimText(GetDataField("Email"));
  return email.empty() ? message.GetFromEmail() : email;
}

// The message is not consulted: a name that stands only in its From is not found here, and the
// result can be empty.
std::string GetSenderName(const CMimeMessage&) {
  std::string name = TrimText(GetDataField("Name"));
  return name.empty() ? JoinFullName(GetDataField("First-Name"), "", GetDataField("Last-Name")) : name;
}

std::string FormatSenderAddress(const CMimeMessage& message) {
  return FormatMailbox(GetSenderName(message), GetSenderEmail(message));
}

bool IsSenderAddress(std::string_view address) { return IsMailboxAddress(address); }

std::string DescribeUnmailableSender(std::string_view address) {
  if (address.empty() || address == "(none)") return "it has no sender address (may be a delivery notification)";
  constexpr size_t kShown = 200;
  std::string shown(address.substr(0, kShown));
  // Text of 200 characters is shown whole; of 250, the first 200 and "..." are shown, 203 in all.
  if (address.size() > kShown) shown += "...";
  return "its sender address \"" + shown + "\" is not a mailbox that can receive mail";
}
