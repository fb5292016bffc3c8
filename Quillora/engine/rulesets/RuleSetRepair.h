// The check and repair of an autoresponder's built-in rule set.
//
// A simple set is sound when the rules table holds exactly its five live rules, each once,
// in set order; a follow-up set likewise with its eight, "Finalize Adding Lead" last. A
// repair returns at once on a sound set. A damaged set (a rule missing, duplicated, out of
// order, or a rule of the user's among them) is rebuilt: a fresh set is appended behind
// every row, each fresh rule takes over all the settings of the first old rule of its
// name, and every other rule goes, so a second repair finds the set sound. The fresh rules
// carry new rule ids. A follow-up set whose "Add Lead Rule" did the whole work alone (no
// "Finalize Adding Lead") is split in two, and every check of a follow-up set leaves the
// confirmation message marked for signing, which the confirmed opt-in needs.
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

// Moves the actions of "Add Lead Rule" into "Finalize Adding Lead" (which also makes the
// sender active and does not add it) and gives "Add Lead Rule" the add-lead actions and
// the default confirmation; its conditions stay. Result of ConfigureAddLeadRule.
bool SplitAddLeadRule(CMailingList& list);
bool SplitAddLeadRule(CRules& rules);

// Marks the reply message of "Add Lead Rule" for signing when it is not yet; false when
// the add-lead rules cannot be read or written.
bool EnsureSignedConfirmation(CMailingList& list);

// Turns a disabled "Remove Messages From Server" into the enabled form (removal flag off),
// then runs the repair of the autoresponder's kind (column 19).
bool RepairRuleSet(CMailingList& list);

// Under the autoresponder's table lock: marks every open table changed (InvalidateAll),
// then RepairRuleSet. This is the repair the record store runs for every autoresponder it
// initialises (RepairListRules).
bool RepairListRuleSet(CMailingList& list);

// Installs RepairListRuleSet as the store's repair and copies the shipped default
// confirmation into the data folder when it has none. Called once by the program's
// start-up, before the autoresponders are initialised and the worker thread runs.
void InstallBuiltInRuleSets();
