// The check and repair of the built-in rule sets (see RuleSetRepair.h).
#include "Quillora/engine/rulesets/RuleSetRepair.h"

#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/rulesets/BuiltInRules.h"
#include "Quillora/engine/rulesets/DefaultConfirmation.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/RepairListRules.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/Rules.h"

#include <array>
#include <memory>

namespace {

// What a repair needs to know of one kind of set.
struct RuleSetKind {
    const char* const* names;
    int count;
    bool (*create)(CMailingList&, CRules&);
    bool (*isBuiltIn)(CRuleRecord&);
};

const RuleSetKind kSimpleKind{kSimpleRuleNames.data(), static_cast<int>(kSimpleRuleNames.size()),
                              static_cast<bool (*)(CMailingList&, CRules&)>(&CreateSimpleRuleSet),
                              &IsSimpleBuiltInRule};
const RuleSetKind kFollowUpKind{kFollowUpRuleNames.data(), static_cast<int>(kFollowUpRuleNames.size()),
                                static_cast<bool (*)(CMailingList&, CRules&)>(&CreateFollowUpRuleSet),
                                &IsFollowUpBuiltInRule};

constexpr int kMaxSetSize = static_cast<int>(kFollowUpRuleNames.size());

// Checks the set and rebuilds it when damaged. oldPositions[i] is left with the position
// the i-th built-in rule had before (-1: it was missing). False when the fresh set could
// not be made.
bool CheckOrRebuild(CMailingList& list, CRules& rules, const RuleSetKind& kind,
                    std::array<int, kMaxSetSize>& oldPositions)
{
    Platform::NamedMutexLock lock(rules.GetMutex());
    bool sound = CountLiveRules(rules) == kind.count;
    for (int i = 0; i < kind.count; ++i) {
        oldPositions[i] = FindBuiltInRule(rules, kind.names[i]);
        if (oldPositions[i] < 0 || (i > 0 && oldPositions[i] <= oldPositions[i - 1]))
            sound = false;
    }
    if (sound)
        return true;

    // The fresh set starts at the first row behind the old ones. Its copy of a rule is
    // looked for from there, not right behind the old rule: a duplicate of the old rule
    // would be taken for the fresh one and left standing out of order.
    const int freshStart = rules.GetCount();
    if (!kind.create(list, rules))
        return false;
    for (int i = 0; i < kind.count; ++i) {
        if (oldPositions[i] < 0)
            continue;
        const int fresh = FindBuiltInRule(rules, kind.names[i], freshStart);
        (void)CopyRuleSettings(rules, oldPositions[i], fresh);
        (void)DeleteRulesNamedExcept(rules, kind.names[i], fresh);
    }
    ForEachLiveRule(rules, [&](CRuleRecord& rule, int) {
        if (!kind.isBuiltIn(rule))
            rule.Delete();
    });
    return true;
}

}  // namespace

bool RepairSimpleRuleSet(CMailingList& list)
{
    try {
        if (list.IsDeleted())
            return false;
        std::array<int, kMaxSetSize> oldPositions{};
        return CheckOrRebuild(list, *list.GetRules(), kSimpleKind, oldPositions);
    } catch (...) {
        return false;
    }
}

bool RepairFollowUpRuleSet(CMailingList& list)
{
    try {
        if (list.IsDeleted())
            return false;
        std::unique_ptr<CRules> rules = list.GetRules();
        std::array<int, kMaxSetSize> oldPositions{};
        if (!CheckOrRebuild(list, *rules, kFollowUpKind, oldPositions))
            return false;
        // A set from before "Finalize Adding Lead" existed: its "Add Lead Rule" did the
        // whole work alone and is split now that the set has both rules.
        static_assert(kFollowUpRuleNames.back() == kFinalizeAddingLeadRule);
        if (oldPositions[kFollowUpKind.count - 1] < 0)
            (void)SplitAddLeadRule(*rules);
        return EnsureSignedConfirmation(list);
    } catch (...) {
        return false;
    }
}

bool SplitAddLeadRule(CRules& rules)
{
    try {
        Platform::NamedMutexLock lock(rules.GetMutex());
        const int a = FindBuiltInRule(rules, kAddLeadRule);
        const int b = FindBuiltInRule(rules, kFinalizeAddingLeadRule);
        if (a < 0 || b < 0)
            return false;
        CRuleRecord addRow = rules.GetAt(a);
        CRuleRecord finalizeRow = rules.GetAt(b);

        CRule addLead;
        addLead.LoadFrom(addRow);
        // "Finalize Adding Lead" gets the actions, the messages and the enabled switch.
        addLead.SaveTo(false, true, finalizeRow);
        finalizeRow.SetChangeSenderState(1);
        finalizeRow.SetNewSenderState(0);

        CRule noActions;
        noActions.SetEnabled(addLead.GetEnabled());
        noActions.SaveTo(false, true, addRow);

        finalizeRow.SetName(kFinalizeAddingLeadRule);
        finalizeRow.SetAddSenderToProspects(0);
        addRow.SetName(kAddLeadRule);
        return ConfigureAddLeadRule(addRow);
    } catch (...) {
        return false;
    }
}

bool SplitAddLeadRule(CMailingList& list)
{
    try {
        return SplitAddLeadRule(*list.GetRules());
    } catch (...) {
        return false;
    }
}

bool EnsureSignedConfirmation(CMailingList& list)
{
    {
        // The usual case, a confirmation already marked, is answered from the message
        // file alone: loading a whole rule opens each of its lists.
        std::unique_ptr<CRules> rules = list.GetRules();
        Platform::NamedMutexLock lock(rules->GetMutex());
        const int addLeadRow = FindBuiltInRule(*rules, kAddLeadRule);
        if (addLeadRow < 0 || FindBuiltInRule(*rules, kFinalizeAddingLeadRule) < 0)
            return false;
        if (rules->GetAt(addLeadRow).OpenReplyMessage()->ShouldSign())
            return true;
    }
    CRule addLead;
    CRule finalize;
    if (!LoadAddLeadRules(list, addLead, finalize))
        return false;
    if (addLead.GetReplyMessage().ShouldSign())
        return true;
    addLead.GetReplyMessage().SetShouldSign(true);
    return SaveAddLeadRules(addLead, finalize, list);
}

bool RepairRuleSet(CMailingList& list)
{
    {
        std::unique_ptr<CRules> rules = list.GetRules();
        Platform::NamedMutexLock lock(rules->GetMutex());
        const int index = FindBuiltInRule(*rules, kRemoveFromServerRule);
        if (index >= 0) {
            CRuleRecord rule = rules->GetAt(index);
            if (rule.GetEnabled() == 0) {
                rule.SetEnabled(1);
                rule.SetRemoveFromServer(0);
            }
        }
    }
    return list.IsSimple() ? RepairSimpleRuleSet(list) : RepairFollowUpRuleSet(list);
}

bool RepairListRuleSet(CMailingList& list)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    InvalidateAll();
    return RepairRuleSet(list);
}

void InstallBuiltInRuleSets()
{
    SetRepairListRules(&RepairListRuleSet);
    // A missing shipped file only leaves new confirmations empty; start-up goes on.
    (void)CopyShippedDefaultConfirmation();
}
