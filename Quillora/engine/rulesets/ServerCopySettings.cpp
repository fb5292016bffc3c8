// The server-copy settings read back from the built-in rules (see ServerCopySettings.h).
#include "Quillora/engine/rulesets/ServerCopySettings.h"

#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/rulesets/BuiltInRules.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/engine/rulesets/RuleSetRepair.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rules.h"

bool GetServerCopySettings(CMailingList& list, bool& leaveCopies, bool& removeWhenMatched)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    leaveCopies = true;
    removeWhenMatched = false;
    // Each rule overwrites the answer of the one before, so two ordinary rules with flags 1 and
    // then 0 give removeWhenMatched false.
    ForEachLiveRule(*list.GetRules(), [&](CRuleRecord& rule, int) {
        if (rule.GetName() == kRemoveFromServerRule)
            leaveCopies = rule.GetRemoveFromServer() == 0;
        else
            removeWhenMatched = rule.GetRemoveFromServer() == 1;
    });
    return true;
}

bool ApplyServerCopySettingsToRules(bool leaveCopies, bool removeWhenMatched, CMailingList& list)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    InvalidateAll();
    // Repairing comes first because it may replace rows and clear the removal flag of a disabled
    // removal rule; the loop below then sets the flags on the rows that remain.
    if (!RepairRuleSet(list))
        return false;
    // With leaveCopies and removeWhenMatched both false every flag becomes 1, so
    // GetServerCopySettings then reports removeWhenMatched as true; handled messages are deleted
    // either way.
    ForEachLiveRule(*list.GetRules(), [&](CRuleRecord& rule, int) {
        if (rule.GetName() == kRemoveFromServerRule)
            rule.SetRemoveFromServer(!leaveCopies);
        else
            rule.SetRemoveFromServer(!leaveCopies || removeWhenMatched);
    });
    return true;
}
