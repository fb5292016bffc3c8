// RunRuleActions: what a rule whose conditions hold does with the received message, in one
// fixed order: add the sender to the prospects, remove the sender, forward the message,
// send the rule's own message, reply, mark the message for removal from the server, remove
// the sender from another autoresponder, change the sender's state, block the sender.
//
// Outgoing messages go into the temporary outgoing folder and the message marked for
// removal into the temporary trash folder of this message and autoresponder; the rules
// pass moves them to their final places only when the whole message was handled.
//
// The sender is GetSenderEmail. A message without a sender address ("(none)") changes no
// prospect and blocks nobody: those actions are skipped with a WARNING line each, the
// others run (the reply is skipped by the reply's own guard, as for automatic messages).
//
// Errors of the record store, the message library and the blocked-senders store are
// raised and end the actions at once.
#pragma once

#include <string>

class CMailingList;
class CMessage;
class CRule;

// True to go on with the next rule, false to stop the rules of this autoresponder for this
// message: the rule's stop flag, a stop request during a sending action, a forward that
// could not be made under the stop flag, or the prospects locked past the wait while
// adding the sender. A prospect change that timed out sets abortFlag to 1 (the message
// then stays in the inbox); nothing resets it. A disabled rule only logs and goes on.
bool RunRuleActions(CMessage& message, CRule& rule, CMailingList& list, const std::string& outgoingFolder,
                    const std::string& trashFolder, int& abortFlag);
