// The too-large reply; see TooLargeReply.h.
#include "Quillora/engine/receive/TooLargeReply.h"

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/engine/receive/PopMessageReceiver.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"

namespace {

constexpr CSettingKey kLimitSize{"Service", "LimitPop3MessageSize", "", 0};
constexpr CSettingKey kMaxSize{"Service", "MaxPop3MessageSize", "", kDefaultMaxPop3MessageSize};
constexpr CSettingKey kReplyFile{"Service", "TooLargeReply", kDefaultTooLargeReplyFileName, 0};

}  // namespace

int GetMaxPop3MessageSize() { return ReadIntSettingByKey(kMaxSize); }

TooLargeLimit ReadTooLargeLimit() {
  TooLargeLimit limit;
  limit.on = ReadIntSettingByKey(kLimitSize) != 0;
  limit.maxSize = GetMaxPop3MessageSize();
  return limit;
}

bool IsMessageTooLarge(Engine::CPopMessageReceiver& connection, int number, const TooLargeLimit& limit,
                       long long& exceeded) {
  long long size = 0;
  if (!connection.GetListedSize(number, size)) return false;
  if (limit.on && size >= limit.maxSize) {
    exceeded = limit.maxSize;
    return true;
  }
  // Whatever the limit: a message the client would break off at its cap would otherwise be
  // tried again, in full, at every pass.
  constexpr auto kCap = static_cast<long long>(CPopClient::kMaxMessageBytes);
  if (size > kCap) {
    exceeded = kCap;
    return true;
  }
  return false;
}

bool IsMessageTooLarge(Engine::CPopMessageReceiver& connection, int number) {
  long long exceeded = 0;
  return IsMessageTooLarge(connection, number, ReadTooLargeLimit(), exceeded);
}

bool SendTooLargeReply(const CMimeHeader& headers, const std::string& outboxFolder, const std::string& mailbox) {
  return TryInvokeAt("TooLargeReply", __LINE__, [&] {
    // A fresh table: the sender is this message's, never the last one the rules pass (of
    // this pass or an earlier one) left in the data fields.
    CDataFieldScope scope;
    ClearDataFields();
    std::string text;
    headers.ToString(text);
    CMessage incoming;
    incoming.Parse(text);
    if (!IsAutomaticReplyAllowed(incoming)) return;
    // Without an address to answer, the message is still handled: throwing here would
    // download it again in every pass.
    if (!IsSenderAddress(GetSenderEmail(incoming))) {
      WriteEventLog(LOG_WARNING, "No reply to the message \"" + incoming.GetSubject() +
                                     "\" because it has no sender address (may be a delivery notification).");
      return;
    }
    CMessage response;
    response.LoadFromFile(JoinPath(GetAppDataFolder(), ReadStringSettingByKey(kReplyFile)));
    CMessage reply;
    CreateReplyFromHeaders(headers, response, reply);
    if (!IsSenderAddress(reply.GetFromEmail()) && !IsSenderAddress(reply.GetFromOverride())) {
      // A message without a sender would go out as no one's, and its bounces nowhere.
      if (!IsSenderAddress(mailbox) || mailbox.find('@') == std::string::npos) {
        WriteEventLog(LOG_WARNING, "No reply to the too-large message \"" + incoming.GetSubject() +
                                       "\": the reply file names no sender, and the mailbox's log-in name \"" +
                                       mailbox + "\" is no address.");
        return;
      }
      reply.SetFrom(mailbox);
    }
    PrepareAndQueueMessage(reply, outboxFolder);
  });
}

bool CopyShippedTooLargeReply(const std::string& shippedPath) {
  return CopyShippedFileIfMissing(shippedPath, JoinPath(GetAppDataFolder(), kDefaultTooLargeReplyFileName));
}

bool CopyShippedTooLargeReply() {
  return CopyShippedTooLargeReply(JoinPath(GetProgramFolder(), kDefaultTooLargeReplyFileName));
}
