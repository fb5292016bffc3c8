// What an incoming message tells about the engine's own mail: whether it answers a message
// the engine signed (its sender is the stored recipient), whether it is one of those
// messages coming back (its sender is the stored sender), and, with an autoresponder's
// loop options, whether it is part of a mail loop.
//
// The signing itself is the sent-message store's SignSentMessage, run by
// PrepareAndQueueMessage for every message marked to be signed, after the recipient,
// sender and subject overrides and the data fields: the store keeps the address the message
// really went to and the subject really carries the number, so replies to forwarded and
// overridden messages are recognised.
//
// The sender here is the first From address of the incoming message. A message without one
// has no sender: it answers nothing and is no returning message, even when a stored row
// holds the "(none)" of a message that was signed without an address.
//
// Failures of the store raise CVekException to the caller.
#pragma once

class CMailingList;
class CMimeMessage;

// Loop options of an autoresponder (its lists column 22, 3 by default); flag 8, the
// signing of replies, follow-ups and copies, is kLoopSignOutgoing (Replies.h).
inline constexpr int kLoopOnXLoopHeader = 1;  // an "X-Loop" header marks a loop
inline constexpr int kLoopOnOwnHeader = 2;    // an "X-QO-Loop" header marks a loop

// A number in the subject names a live row whose recipient is the sender.
bool IsReplyToSentMemo(const CMimeMessage& incoming);
// A number in the subject names a live row whose sender is the sender.
bool MatchesSentMemo(const CMimeMessage& incoming);
// With the loop options: a non-empty "X-Loop" (flag 1), a non-empty "X-QO-Loop" (flag 2),
// or one of the engine's own signed messages (flag 8). Options 0: never a loop.
bool IsLoopingMessage(const CMimeMessage& incoming, int loopOptions);
bool IsLoopingMessage(const CMimeMessage& incoming, CMailingList& list);
