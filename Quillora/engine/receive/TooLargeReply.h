// Messages at or over the size limit ([Service] LimitPop3MessageSize, MaxPop3MessageSize)
// do not reach the inbox: their sender gets the reply kept for them, the message file
// named by [Service] TooLargeReply ("toolarge.dat") in the data folder.
//
// The reply is an automatic one, so it goes only to a message that is not automatic
// itself (RFC 3834: no reply to Return-Path "<>", to Auto-Submitted other than "no", or
// to Precedence bulk, junk or list), nor to one without a sender address; such a message
// is still handled as too large.
#pragma once

#include <string>

class CMimeHeader;

namespace Engine {
class CPopMessageReceiver;
}

inline constexpr int kDefaultMaxPop3MessageSize = 5120000;

// Whether the limit is on and the message's size is at or over it. A size the server does
// not give counts as not too large.
bool IsMessageTooLarge(Engine::CPopMessageReceiver& connection, int number);
// [Service] MaxPop3MessageSize.
int GetMaxPop3MessageSize();
// Prepares and queues the reply to the sender named by the header lines in the outbox
// folder. False only when something threw (the last-error text is set then); a missing
// reply file gives a reply made from an empty message.
bool SendTooLargeReply(const CMimeHeader& headers, const std::string& outboxFolder);
