// The check and repair of an autoresponder's built-in rule set.
//
// A simple set is sound when the rules table holds exactly its five live rules, each once,
// in set order; a follow-up set likewise with its eight, "Finalize Adding Lead" last. A
// repair returns at once on a sound set. A damaged set (a rule missing, duplicated, out of
// order, or a rule of the user's among them) is rebuilt: a new set is appended after the
// existing rows, every new rule copies all settings from the earliest old rule with the
// same name, and then all other rows are deleted, which leaves a set the next check
// accepts. The fresh rules carry new rule ids. An older follow-up set in which
// "Add Lead Rule" does all the work by itself, without "Finalize Adding Lead", gets split
// into the two rules. Checking a follow-up set also makes sure its confirmation message is
// flagged for signing, because the confirmed opt-in depends on that.
//
// Only call the repair of the autoresponder's own kind: the other kind's replaces the set
// with its own. The repairs return false when the row is deleted or a step failed and
// swallow every exception; an interrupted repair leaves a table that the next one finds
// damaged and repairs again. None of them writes a log line.
#pragma once

class CMailingList;
class CRules;

bool RepairSimpleRuleSet(CMailingList& list);
bool RepairFollowUpRuleSet(CMailingList& list);

// Hands the actions of "Add Lead Rule" over to "Finalize Adding Lead", which in addition
// activates the sender rather than adding them, then fills "Add Lead Rule" with the
// standard add-lead actions and confirmation while leaving its conditions alone. Result of
// ConfigureAddLeadRule.
bool SplitAddLeadRule(CMailingList& list);
bool SplitAddLeadRule(CRules& rules);

// Marks the reply message of "Add Lead Rule" for signing when it is not yet; false when
// the add-lead rules cannot be read or written.
bool EnsureSignedConfirmation(CMailingList& list);

// A "Remove Messages From Server" rule that is disabled is rewritten as enabled with its
// removal flag clear; after that the repair for the autoresponder's kind (column 19) runs.
bool RepairRuleSet(CMailingList& list);

// Under the autoresponder's table lock: marks every open table changed (InvalidateAll),
// then RepairRuleSet. This is the repair the record store runs for every autoresponder it
// initialises (RepairListRules).
bool RepairListRuleSet(CMailingList& list);

// Installs RepairListRuleSet as the store's repair and copies the shipped default
// confirmation into the data folder when it has none. Called once by the program's
// start-up, before the autoresponders are initialised and the worker thread runs.
void InstallBuiltInRuleSets();
