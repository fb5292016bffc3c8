// Finding, reading and writing the built-in rules by name (see BuiltInRules.h).
#include "Quillora/engine/rulesets/BuiltInRules.h"

#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/Rules.h"

#include <algorithm>
#include <memory>

namespace {

template <size_t N>
bool IsLiveRuleNamedIn(CRuleRecord& rule, const std::array<const char*, N>& names)
{
    if (rule.IsDeleted())
        return false;
    const std::string name = rule.GetName();
    return std::any_of(names.begin(), names.end(), [&](const char* builtIn) { return name == builtIn; });
}

}  // namespace

void ForEachLiveRule(CRules& rules, const std::function<void(CRuleRecord& rule, int position)>& visit)
{
    Platform::NamedMutexLock lock(rules.GetMutex());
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
    for (int index = std::max(start, 0); index < count; ++index) {
        CRuleRecord rule = rules.GetAt(index);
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
        rule.LoadFrom(source);
        rule.SaveAllTo(target);
        return true;
    } catch (...) {
        return false;
    }
}

bool CopyRuleSettings(int from, int to, CMailingList& list)
{
    try {
        return CopyRuleSettings(*list.GetRules(), from, to);
    } catch (...) {
        return false;
    }
}

bool LoadRuleByName(CRules& rules, const std::string& name, CRule& rule)
{
    try {
        Platform::NamedMutexLock lock(rules.GetMutex());
        const int index = FindBuiltInRule(rules, name);
        if (index < 0)
            return false;
        CRuleRecord row = rules.GetAt(index);
        rule.LoadFrom(row);
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadRuleByName(CMailingList& list, const std::string& name, CRule& rule)
{
    try {
        return LoadRuleByName(*list.GetRules(), name, rule);
    } catch (...) {
        return false;
    }
}

bool SaveRuleByName(CRules& rules, CRule& rule, const std::string& name, bool conditions, bool actions)
{
    try {
        Platform::NamedMutexLock lock(rules.GetMutex());
        const int index = FindBuiltInRule(rules, name);
        if (index < 0)
            return false;
        CRuleRecord row = rules.GetAt(index);
        rule.SaveTo(conditions, actions, row);
        return true;
    } catch (...) {
        return false;
    }
}

bool SaveRuleByName(CRule& rule, const std::string& name, bool conditions, bool actions, CMailingList& list)
{
    try {
        return SaveRuleByName(*list.GetRules(), rule, name, conditions, actions);
    } catch (...) {
        return false;
    }
}

bool SaveRuleByNameEx(CRule& rule, const std::string& name, CMailingList& list)
{
    return SaveRuleByName(rule, name, true, true, list);
}
