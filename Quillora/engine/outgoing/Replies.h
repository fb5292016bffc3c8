// Replies to received mail and the redirect of a looping message.
//
// Received mail cannot steer a reply: the reply is the autoresponder's own response
// message, the sender's name and address go into To only as a quoted name and a checked
// address, and the received values reach the data fields as literal values. No automatic
// reply goes to a message that says it is automatic itself (RFC 3834: Return-Path "<>",
// Auto-Submitted other than "no", Precedence bulk, junk or list) or has no sender address.
#pragma once

#include <string>

class CMailingList;
class CMessage;
class CMimeHeader;
class CMimeMessage;

// The loop-options flag that signs replies, follow-ups and copies to address lists.
inline constexpr int kLoopSignOutgoing = 8;

// The reply := the response addressed to the sender of the incoming message and marked as
// the automatic reply to it (MarkAsReplyTo); the Original-* fields are set in the current
// data-field table. No sender address: throws
// "Failed to create reply to the message ..." after the fields before it are set.
void CreateReply(const CMessage& incoming, const CMessage& response, CMessage& reply);
// CreateReply with a message made of the header block alone.
void CreateReplyFromHeaders(const CMimeHeader& headers, const CMessage& response, CMessage& reply);
// False, with an INFO line, when the message asks for no automatic reply.
bool IsAutomaticReplyAllowed(const CMimeMessage& incoming);
// Creates, marks (source hint, autoresponder, signing) and queues the reply. False, with a
// log line, when no reply may go (automatic message, no sender address); true when the
// reply went to the preparation.
bool SendReply(const CMessage& incoming, const CMessage& response, CMailingList& list, const std::string& sourceHint,
               const std::string& queueFolder);
// A copy of the received message goes to the redirect address, without its CC and BCC,
// without the control headers it came with and marked "Auto-Submitted: auto-generated".
// The received message itself only takes the redirect address as its To. The rule loop,
// which decides on the redirect, writes its log line.
void RedirectLoopingMessage(CMessage& received, const std::string& address, const std::string& queueFolder);
