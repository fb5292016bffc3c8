// Messages at or over the size limit ([Service] LimitPop3MessageSize, MaxPop3MessageSize)
// do not reach the inbox: their sender gets the reply kept for them, the message file
// named by [Service] TooLargeReply ("toolarge.dat") in the data folder.
//
// The size the server lists decides before the message is downloaded; only its header
// block is fetched, for the reply. A message over the largest the POP3 client takes
// (CPopClient::kMaxMessageBytes) is too large in the same way, whether the limit is on or
// not: it could never be downloaded. So is a message whose own file the file system
// refuses for its size (ReceivePass.h), once that refusal is met. The program ships a
// reply (this folder's toolarge.dat), installed beside its executable and copied into the
// data folder at start-up when the data folder has none; a file the user keeps there is
// never replaced.
//
// The reply is an automatic one, so it goes only to a message that is not automatic
// itself (RFC 3834: no reply to Return-Path "<>", to Auto-Submitted other than "no", or
// to Precedence bulk, junk or list), nor to one without a sender address; such a message
// is still handled as too large. A reply whose message file names no sender is sent from
// the mailbox's own address when its log-in name is one; otherwise nothing is queued
// and a warning says why.
#pragma once

#include <string>

class CMimeHeader;

namespace Engine {
class CPopMessageReceiver;
}

inline constexpr int kDefaultMaxPop3MessageSize = 5120000;
inline constexpr const char* kDefaultTooLargeReplyFileName = "toolarge.dat";

// The limit's settings, read once for a download.
struct TooLargeLimit {
  bool on = false;
  int maxSize = kDefaultMaxPop3MessageSize;
};
TooLargeLimit ReadTooLargeLimit();

// Whether the message's listed size is at or over the limit when it is on, or over the
// client's largest message; exceeded: the size it exceeded, in octets (for the log). A
// size the server does not give counts as not too large.
bool IsMessageTooLarge(Engine::CPopMessageReceiver& connection, int number, const TooLargeLimit& limit,
                       long long& exceeded);
bool IsMessageTooLarge(Engine::CPopMessageReceiver& connection, int number);
// [Service] MaxPop3MessageSize.
int GetMaxPop3MessageSize();
// Prepares and queues the reply to the sender named by the header lines in the outbox
// folder, from the mailbox when the reply file names no sender. False only when
// something threw (the last-error text is set then); a missing reply file gives a reply
// made from an empty message.
bool SendTooLargeReply(const CMimeHeader& headers, const std::string& outboxFolder, const std::string& mailbox);

// Copies the shipped reply into the data folder as "toolarge.dat" when the data folder
// has none. False when a copy was needed and the shipped file is missing or cannot be
// read or written; a file already there is success and stays untouched.
bool CopyShippedTooLargeReply(const std::string& shippedPath);
// The same with the file beside the running program.
bool CopyShippedTooLargeReply();
