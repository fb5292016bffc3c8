// Sender functions; see SenderAddress.h.
#include "Quillora/engine/outgoing/SenderAddress.h"

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/outgoing/AddressSafety.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/Members.h"

std::string GetSenderEmail(const CMimeMessage& message) {
  std::string email = TrimText(GetDataField("Email"));
  return email.empty() ? message.GetFromEmail() : email;
}

std::string GetSenderName(const CMimeMessage&) {
  std::string name = TrimText(GetDataField("Name"));
  return name.empty() ? JoinFullName(GetDataField("First-Name"), "", GetDataField("Last-Name")) : name;
}

std::string FormatSenderAddress(const CMimeMessage& message) {
  return FormatMailbox(GetSenderName(message), GetSenderEmail(message));
}

bool IsSenderAddress(std::string_view address) { return !address.empty() && address != "(none)"; }
