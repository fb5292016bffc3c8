// Restoring the built-in rules of an autoresponder, as the record store calls it.
//
// The rule sets themselves belong to the mail processing engine, which installs the real
// repair at start-up. Until it does, the repair does nothing and answers true, so the
// record store can initialise an autoresponder's files without the engine linked in.
// The installed repair runs under the autoresponder's table lock, marks every table
// cache invalid and writes the built-in rules of the autoresponder's kind; callers rely
// only on its returning without an exception.
#pragma once

#include <functional>

class CMailingList;

using RepairListRulesFunction = std::function<bool(CMailingList& list)>;

bool RepairListRules(CMailingList& list);

// Installs the repair; an empty function restores the one that does nothing. Installed
// once at start-up, before the worker thread runs.
void SetRepairListRules(RepairListRulesFunction repair);
