// The two sending actions of a rule: forwarding the received message and sending the
// rule's own message, each to the rule's address list and, when the rule says so, to the
// autoresponder's prospects. Every copy goes through PrepareAndQueueMessage into the
// message's temporary outgoing folder.
//
// A forwarded copy is the program's own message: the control headers the received message
// came with are taken off it before the rule's overrides are put on, so received mail can
// never choose where its copy goes. The From, Reply-To and To overrides are expanded here,
// with the sender's data fields; a value taken from received mail may not add an address
// or bring in an unsafe one, else nothing is forwarded (ERROR line). Signing is left to
// the preparation, which signs after the overrides, so the sent-message store holds the
// subject and the recipient that the copy really has.
//
// A forwarded copy is marked "Auto-Submitted: auto-generated": what it carries was written
// by someone else and sent on by a machine. The rule's own message is the user's own text
// and carries no such mark.
#pragma once

#include <string>

class CMailingList;
class CMessage;
class CRule;

// "X-Vek-Source-Hint" := the rule's name, "X-Vek-Origin-List-Id" := the autoresponder's
// GUID: what the send events account a delivered copy to.
void MarkRuleOutput(CMessage& message, const CRule& rule, CMailingList& list);

// False to stop the rules: a stop request meanwhile, or a copy that could not be made
// (conversion, override) while the rule's stop flag is set.
bool ForwardMessage(const CMessage& received, CRule& rule, CMailingList& list, const std::string& outgoingFolder);

// The message is the rule's own message, marked by MarkRuleOutput. False on a stop
// request meanwhile.
bool SendRuleMessage(const CMessage& message, CRule& rule, CMailingList& list, const std::string& outgoingFolder);
