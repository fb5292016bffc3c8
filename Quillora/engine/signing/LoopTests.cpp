// Replies to signed messages and the loop test; see LoopTests.h.
#include "Quillora/engine/signing/LoopTests.h"

#include <string>
#include <vector>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/SentMessages.h"

namespace {

// Whether a number of the subject names a row of the sender, tried in subject order.
bool NamesSentMessage(const CMimeMessage& incoming, bool (*isSentMessage)(const std::string&, const std::string&)) {
  std::vector<std::string> identifiers;
  if (!ExtractSentMessageIds(incoming, identifiers)) return false;
  const std::string sender = incoming.GetFromEmail();
  // "(none)" is what a message without From reads as; a row may hold it too.
  if (!IsSenderAddress(sender)) return false;
  for (const std::string& identifier : identifiers)
    if (isSentMessage(identifier, sender)) return true;
  return false;
}

}  // namespace

bool IsReplyToSentMemo(const CMimeMessage& incoming) { return NamesSentMessage(incoming, IsSentMessageTo); }

bool MatchesSentMemo(const CMimeMessage& incoming) { return NamesSentMessage(incoming, IsSentMessageFrom); }

bool IsLoopingMessage(const CMimeMessage& incoming, int loopOptions) {
  if (loopOptions == 0) return false;
  // Only the presence of the headers counts, not what they say.
  if ((loopOptions & kLoopOnXLoopHeader) != 0 && !incoming.GetHeader("X-Loop").empty()) return true;
  if ((loopOptions & kLoopOnOwnHeader) != 0 && !incoming.GetHeader(kLoopHeader).empty()) return true;
  return (loopOptions & kLoopSignOutgoing) != 0 && MatchesSentMemo(incoming);
}

bool IsLoopingMessage(const CMimeMessage& incoming, CMailingList& list) {
  return IsLoopingMessage(incoming, list.GetLoopProtection());
}
