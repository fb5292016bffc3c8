// The server-copy settings read back from the built-in rules (see ServerCopySettings.h).
#include "Quillora/engine/rulesets/ServerCopySettings.h"

#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rules.h"

bool GetServerCopySettings(CMailingList& list, bool& leaveCopies, bool& removeWhenMatched)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    leaveCopies = true;
    removeWhenMatched = false;
    std::unique_ptr<CRules> rules = list.GetRules();
    const int count = rules->GetCount();
    for (int index = 0; index < count; ++index) {
        CRuleRecord rule = rules->GetAt(index);
        if (rule.IsDeleted())
            continue;
        if (rule.GetName() == kRemoveFromServerRule)
            leaveCopies = rule.GetRemoveFromServer() == 0;
        else
            removeWhenMatched = rule.GetRemoveFromServer() == 1;
    }
    return true;
}
