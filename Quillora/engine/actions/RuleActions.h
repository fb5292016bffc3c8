// RunRuleActions: the actions of a rule whose conditions matched, always run in this
// order: add the sender as a prospect, delete the sender, forward the received mail, send
// the rule's stored message, send the reply, flag the received mail to be deleted on the
// server, take the sender out of another autoresponder, set the sender's state, and put
// the sender on the blocked list.
//
// Outgoing messages go into the temporary outgoing folder and the message marked for
// removal into the temporary trash folder of this message and autoresponder; the rules
// pass moves them to their final places only when the whole message was handled.
//
// The sender is GetSenderEmail. A message without a sender address ("(none)") changes no
// prospect and blocks nobody: those actions are skipped with a WARNING line each, the
// others run (the reply is skipped by the reply's own guard, as for automatic messages).
//
// Any exception from the record store, the message library or the blocked-senders store
// propagates and cuts the remaining actions short.
#pragma once

#include <string>

class CMailingList;
class CMessage;
class CRule;

// Returns true when the next rule may run; false ends this autoresponder's rules for the
// current message. Reasons for false: the rule's stop flag, a stop request during a
// sending action, a forward that could not be made under the stop flag, or the prospects
// locked past the wait while adding the sender. A prospect change that timed out sets
// abortFlag to 1 (the message then stays in the inbox); nothing resets it. A disabled rule
// only logs and goes on.
bool RunRuleActions(CMessage& message, CRule& rule, CMailingList& list, const std::string& outgoingFolder,
                    const std::string& trashFolder, int& abortFlag);
