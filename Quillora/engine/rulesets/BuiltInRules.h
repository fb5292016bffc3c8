// Finding, reading and writing the built-in rules of an autoresponder by name.
//
// A built-in rule is the first live rule (a row not marked deleted) whose name equals the
// built-in name exactly, letter case included. Positions are row indices from 0; deleted
// rows keep theirs, so positions stay valid while rules are deleted. The operations given
// the autoresponder open its rules table for the call; the twins given an open table
// (CRules&) let one repair or page operation work on one table object throughout.
//
// The named access (LoadRuleByName, SaveRuleByName, SaveRuleByNameEx) and CopyRuleSettings
// answer false for a missing rule and after any exception, which they swallow; the others
// let a table error (CVekException) pass on.
#pragma once

#include <functional>
#include <string>

class CMailingList;
class CRule;
class CRuleRecord;
class CRules;

// Calls visit for every live rule in table order, under the table mutex.
void ForEachLiveRule(CRules& rules, const std::function<void(CRuleRecord& rule, int position)>& visit);

// Scanning from start onward, the position of the first live rule whose name equals name
// exactly; -1 if there is none.
int FindBuiltInRule(CRules& rules, const std::string& name, int start = 0);
int FindBuiltInRule(CMailingList& list, const std::string& name, int start = 0);

// Whether the row is live and carries one of the five simple (eight follow-up) names.
bool IsSimpleBuiltInRule(CRuleRecord& rule);
bool IsFollowUpBuiltInRule(CRuleRecord& rule);

int CountLiveRules(CRules& rules);
int CountLiveRules(CMailingList& list);

// Under the table mutex deletes every live rule of that name (with its companion files)
// except the one at keep; always true.
bool DeleteRulesNamedExcept(CRules& rules, const std::string& name, int keep);
bool DeleteRulesNamedExcept(const std::string& name, int keep, CMailingList& list);

// The rule at from, loaded whole, saved whole into the rule at to.
bool CopyRuleSettings(CRules& rules, int from, int to);
bool CopyRuleSettings(int from, int to, CMailingList& list);

// Loads the earliest live rule with that name into rule (CRule::LoadFrom).
bool LoadRuleByName(CRules& rules, const std::string& name, CRule& rule);
bool LoadRuleByName(CMailingList& list, const std::string& name, CRule& rule);
// Saves rule into the earliest live rule with that name; the two flags pick which parts
// are written (CRule::SaveTo).
bool SaveRuleByName(CRules& rules, CRule& rule, const std::string& name, bool conditions, bool actions);
bool SaveRuleByName(CRule& rule, const std::string& name, bool conditions, bool actions, CMailingList& list);
// SaveRuleByName with both parts.
bool SaveRuleByNameEx(CRule& rule, const std::string& name, CMailingList& list);
