// Finding, reading and writing the built-in rules by name (see BuiltInRules.h).
#include "Quillora/engine/rulesets/BuiltInRules.h"

#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/Rules.h"

#include <algorithm>
#include <memory>

namespace {

// Locates the built-in rules of an autoresponder by exact name in its rules table, and loads,
// saves, copies or deletes the rows found. FindBuiltInRule turns a name into a row position, and
// WithNamedRule adds the lock and the conversion of exceptions to false. The functions given an
// autoresponder open its table and forward to the twin that takes the table. Locks nest, for
// instance when WithNamedRule calls FindBuiltInRule, so the mutex has to admit the thread that
// already holds it.
template <size_t N>
bool IsLiveRuleNamedIn(CRuleRecord& rule, const std::array<const char*, N>& names)
{
    if (rule.IsDeleted())
        return false;
    const std::string name = rule.GetName();
    // name is a std::string, so the comparison is by characters and not by the address of the
    // literal.
    return std::any_of(names.begin(), names.end(), [&](const char* builtIn) { return name == builtIn; });
}

// Runs use on the first live rule of that name; false when there is none or anything
// threw.
template <class Use>
bool WithNamedRule(CRules& rules, const std::string& name, Use use)
{
    try {
        // Held from the lookup until use returns, so the position still means the same row when it
        // is read.
        Platform::NamedMutexLock lock(rules.GetMutex());
        const int index = FindBuiltInRule(rules, name);
        if (index < 0)
            return false;
        CRuleRecord row = rules.GetAt(index);
        use(row);
        return true;
    } catch (...) {
        return false;
    }
}

// Runs use on the autoresponder's rules table; false when anything threw, the opening of
// the table included.
template <class Use>
bool WithListRules(CMailingList& list, Use use)
{
    try {
        // The opened table is a temporary that lives to the end of this statement, and so outlasts
        // use.
        return use(*list.GetRules());
    } catch (...) {
        return false;
    }
}

}  // namespace

void ForEachLiveRule(CRules& rules, const std::function<void(CRuleRecord& rule, int position)>& visit)
{
    Platform::NamedMutexLock lock(rules.GetMutex());
    // Read once, so rows appended by visit are not visited; visit may delete the rule it is given,
    // because positions do not shift.
    const int count = rules.GetCount();
    for (int index = 0; index < count; ++index) {
        CRuleRecord rule = rules.GetAt(index);
        if (!rule.IsDeleted())
            visit(rule, index);
    }
}

int FindBuiltInRule(CRules& rules, const std::string& name, int start)
{
    Platform::NamedMutexLock lock(rules.GetMutex());
    const int count = rules.GetCount();
    // A negative start counts as 0; a start at or past the row count finds nothing.
    for (int index = std::max(start, 0); index < count; ++index) {
        CRuleRecord rule = rules.GetAt(index);
        // With a deleted "Add Lead Rule" in row 0 and a live one in row 3, the answer is 3.
        if (!rule.IsDeleted() && rule.GetName() == name)
            return index;
    }
    return -1;
}

int FindBuiltInRule(CMailingList& list, const std::string& name, int start)
{
    return FindBuiltInRule(*list.GetRules(), name, start);
}

bool IsSimpleBuiltInRule(CRuleRecord& rule)
{
    return IsLiveRuleNamedIn(rule, kSimpleRuleNames);
}

bool IsFollowUpBuiltInRule(CRuleRecord& rule)
{
    return IsLiveRuleNamedIn(rule, kFollowUpRuleNames);
}

// Counts duplicates and foreign rules too: five simple rules plus one stray give 6, which
// CheckOrRebuild takes as damage.
int CountLiveRules(CRules& rules)
{
    int live = 0;
    ForEachLiveRule(rules, [&](CRuleRecord&, int) { ++live; });
    return live;
}

int CountLiveRules(CMailingList& list)
{
    return CountLiveRules(*list.GetRules());
}

bool DeleteRulesNamedExcept(CRules& rules, const std::string& name, int keep)
{
    // With the name live at 2, 5 and 9 and keep 9, rows 2 and 5 go; a keep of -1 spares none.
    ForEachLiveRule(rules, [&](CRuleRecord& rule, int position) {
        if (position != keep && rule.GetName() == name)
            rule.Delete();
    });
    return true;
}

bool DeleteRulesNamedExcept(const std::string& name, int keep, CMailingList& list)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    return DeleteRulesNamedExcept(*list.GetRules(), name, keep);
}

bool CopyRuleSettings(CRules& rules, int from, int to)
{
    try {
        Platform::NamedMutexLock lock(rules.GetMutex());
        CRuleRecord source = rules.GetAt(from);
        CRuleRecord target = rules.GetAt(to);
        CRule rule;
        // Loading finishes before saving begins, so a failed load leaves the target row unwritten.
        rule.LoadFrom(source);
        rule.SaveAllTo(target);
        return true;
    } catch (...) {
        return false;
    }
}

bool CopyRuleSettings(int from, int to, CMailingList& list)
{
    return WithListRules(list, [&](CRules& rules) { return CopyRuleSettings(rules, from, to); });
}

bool LoadRuleByName(CRules& rules, const std::string& name, CRule& rule)
{
    // When the name is missing, rule keeps what the caller had in it.
    return WithNamedRule(rules, name, [&](CRuleRecord& row) { rule.LoadFrom(row); });
}

bool LoadRuleByName(CMailingList& list, const std::string& name, CRule& rule)
{
    return WithListRules(list, [&](CRules& rules) { return LoadRuleByName(rules, name, rule); });
}

bool SaveRuleByName(CRules& rules, CRule& rule, const std::string& name, bool conditions, bool actions)
{
    return WithNamedRule(rules, name, [&](CRuleRecord& row) { rule.SaveTo(conditions, actions, row); });
}

bool SaveRuleByName(CRule& rule, const std::string& name, bool conditions, bool actions, CMailingList& list)
{
    return WithListRules(list, [&](CRules& rules) { return SaveRuleByName(rules, rule, name, conditions, actions); });
}

bool SaveRuleByNameEx(CRule& rule, const std::string& name, CMailingList& list)
{
    return SaveRuleByName(rule, name, true, true, list);
}
