// TestRuleConditions: decides if a given autoresponder rule matches a given incoming mail.
//
// A rule has four list conditions (Subject words, body words, From and To addresses) and
// three flag conditions (the mail answers one of our signed messages, the mail is one of
// our signed messages coming back, the sender is blocked). Conditions that are switched
// off are ignored, so a rule matches exactly when all of its active conditions hold. They
// are tested in that order and the first that fails ends the test. The sender is the one
// the current data fields describe (SenderAddress.h), so the rule loop sets the fields of
// the message and applies the rule's parse fields first. Disabled rules are tested too:
// their actions honour the switch.
//
// A rule whose switched-on conditions hold a pattern that does not compile does not apply
// to any message: it is reported once per processing pass with an ERROR line, instead of
// failing every message it meets. The rules pass calls ResetRuleConditionErrors at its
// start so that each pass reports such a rule again.
//
// The autoresponder's prospect table is opened only when a prospect test needs it, and the
// blocked-senders store only for the blocked-sender condition; both are closed before the
// test returns. Their failures, and a pattern that fails on a message, raise CVekException.
#pragma once

class CMailingList;
class CMessage;
class CRule;

bool TestRuleConditions(CRule& rule, CMailingList& list, const CMessage& message);

// Forgets which rules were reported for patterns that do not compile.
void ResetRuleConditionErrors();
