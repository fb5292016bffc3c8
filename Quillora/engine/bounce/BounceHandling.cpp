// Bounce handling; see BounceHandling.h.
#include "Quillora/engine/bounce/BounceHandling.h"

#include <cstring>

#include "Kelvane/KelvaneExports.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/outgoing/RemovalCopies.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"

namespace {

constexpr size_t kAddressBufferSize = 256;
constexpr const char* kDeliveryFailedSource = "Delivery failed";

// The library reads CRLF line ends; a line feed that has its carriage return already keeps
// it, so a message held with CRLF is not given a second one.
std::string WithCrLf(const std::string& text) {
  std::string result;
  result.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result.push_back('\r');
    result.push_back(text[i]);
  }
  return result;
}

const char* DescribeKind(BounceKind kind) {
  switch (kind) {
    case BOUNCE_KIND_CANNOT_DELIVER:
      return "cannot deliver to the address";
    case BOUNCE_KIND_BLOCKED:
      return "the sender was blocked";
    case BOUNCE_KIND_TEMPORARY:
      return "a temporary condition made delivery fail";
    default:
      return "another returned message";
  }
}

// The line that says what was detected. Only a failed delivery names a failed address: an
// automatic reply, a delay notice or a challenge comes from (or concerns) an address that
// did not fail.
std::string DetectionLine(int32_t code, const std::string& address) {
  const std::string who = address.empty() ? std::string("an unknown email address") : address;
  switch (code) {
    case 60:
      return address.empty() ? "Detected an automatic reply from an unknown email address.\n"
                             : "Detected an automatic reply from: " + who + "\n";
    case 70:
      return address.empty() ? "Detected a delivery delay notice for an unknown email address.\n"
                             : "Detected a delivery delay notice. Delivery is still being tried to: " + who + "\n";
    case 100:
      return address.empty() ? "Detected a challenge to prove the sender is a person, from an unknown email address.\n"
                             : "Detected a challenge to prove the sender is a person, from: " + who + "\n";
    default:
      return address.empty() ? "Detected bounced email. Failed delivery to an unknown email address.\n"
                             : "Detected bounced email. Failed delivery to: " + who + "\n";
  }
}

}  // namespace

BounceKind FoldBounceCode(int32_t code) {
  if (code == 0 || code == 80 || code == 90) return BOUNCE_KIND_NONE;
  if (code == 10) return BOUNCE_KIND_CANNOT_DELIVER;
  if (code >= 50 && code <= 54) return BOUNCE_KIND_BLOCKED;
  if (code >= 20 && code <= 23) return BOUNCE_KIND_TEMPORARY;
  return BOUNCE_KIND_OTHER;
}

bool IsProspectRemovalWanted(BounceKind kind, const std::string& address, int options) {
  switch (kind) {
    case BOUNCE_KIND_CANNOT_DELIVER:
      return !address.empty() && (options & BOUNCE_CANNOT_DELIVER) != 0;
    case BOUNCE_KIND_BLOCKED:
      return (options & BOUNCE_SENDER_BLOCKED) != 0;
    case BOUNCE_KIND_TEMPORARY:
      return (options & BOUNCE_TEMPORARY) != 0;
    default:
      return false;
  }
}

void ClassifyBounce(const CMessage& message, BounceKind& kind, std::string& address, int32_t* libraryCode) {
  const std::string text = WithCrLf(message.ToString());
  char failedAddress[kAddressBufferSize] = {};
  int32_t length = 0;
  char ignoreList[1] = {'\0'};
  const int32_t code = RKBOUNCECHECK(text.c_str(), failedAddress, &length, ignoreList);
  if (libraryCode != nullptr) *libraryCode = code;
  kind = FoldBounceCode(code);
  if (kind == BOUNCE_KIND_NONE) return;
  // The library writes at most 255 bytes and the terminating zero; the bound is ours too.
  address = length > 0 ? std::string(failedAddress, strnlen(failedAddress, kAddressBufferSize - 1)) : std::string();
}

bool HandleBounce(CMessage& message, CMailingList& list, const std::string& trashFolder, int& abortFlag) {
  if (!list.IsBounceHandling()) return false;
  BounceKind kind = BOUNCE_KIND_NONE;
  std::string address;
  int32_t code = 0;
  ClassifyBounce(message, kind, address, &code);
  if (kind == BOUNCE_KIND_NONE) return false;

  WriteEventLog(LOG_INFO, DetectionLine(code, address));
  WriteEventLog(LOG_INFO, "Returned message of kind %d: %s.\n", static_cast<int>(kind), DescribeKind(kind));

  if (IsProspectRemovalWanted(kind, address, list.GetBounceHandlingOptions()) &&
      !RemoveProspect(address, kDeliveryFailedSource, list)) {
    // Left unmarked in the inbox: the removal is tried again by a later pass.
    abortFlag = 1;
    return false;
  }

  bool leaveCopies = true;
  bool removeWhenMatched = false;
  GetServerCopySettings(list, leaveCopies, removeWhenMatched);
  if (!leaveCopies || removeWhenMatched) QueueForRemoval(message, trashFolder);
  return true;
}
