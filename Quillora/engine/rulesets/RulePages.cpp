// The built-in rule operations of the property pages (see RulePages.h).
#include "Quillora/engine/rulesets/RulePages.h"

#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/rulesets/BuiltInRules.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/engine/rulesets/RuleSetRepair.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/Rules.h"

#include <memory>

namespace {

// Carries out what the property pages read and change in an autoresponder's built-in rules. The
// public operations hand RunPageOperation a repair, a write flag, an exception policy and a body;
// it locks, invalidates for writers, repairs, opens the table and runs the body. The bodies reach
// the rules by name and answer false when one is missing. Some operations and repairs call other
// operations while the lock is held, so the same thread must be able to take it again.
enum class Repair { None, Simple, FollowUp, OfItsKind };
// With Swallow a caller cannot tell a thrown error from an ordinary false. PassOn covers what the
// body and the repair let through; the by-name loads and saves still turn their own exceptions
// into false.
enum class Exceptions { PassOn, Swallow };
constexpr bool kInvalidate = true;
constexpr bool kNoInvalidate = false;

bool RunRepair(Repair repair, CMailingList& list)
{
    switch (repair) {
    case Repair::None:
        return true;
    case Repair::Simple:
        return RepairSimpleRuleSet(list);
    case Repair::FollowUp:
        return RepairFollowUpRuleSet(list);
    // Besides choosing the set by IsSimple, this repair changes a "Remove Messages From Server"
    // rule stored as disabled: it becomes enabled with its remove action cleared. Even a reading
    // operation can therefore write.
    case Repair::OfItsKind:
        return RepairRuleSet(list);
    }
    // Reached only by a value outside the enum, which counts as a failed repair.
    return false;
}

// The frame of every page operation: the table lock for the whole run, InvalidateAll
// right after taking it when the operation writes, the repair, then the body on the
// autoresponder's rules table.
template <class Body>
bool RunPageOperation(CMailingList& list, Repair repair, bool invalidate, Exceptions exceptions, Body body)
{
    auto run = [&]() -> bool {
        Platform::NamedMutexLock lock(list.GetMutex());
        if (invalidate)
            InvalidateAll();
        if (!RunRepair(repair, list))
            return false;
        // Opened after the repair, which may have rebuilt the set, and declared after the lock, so
        // the table is closed before the lock is released.
        std::unique_ptr<CRules> rules = list.GetRules();
        return body(*rules);
    };
    if (exceptions == Exceptions::PassOn)
        return run();
    try {
        return run();
    } catch (...) {
        return false;
    }
}

// The enabled switch of a built-in rule; off when the rule is missing.
bool IsRuleEnabled(CRules& rules, const char* name)
{
    const int index = FindBuiltInRule(rules, name);
    // The index test has to come first: it keeps the -1 of a missing rule away from GetAt.
    return index >= 0 && rules.GetAt(index).GetEnabled() == 1;
}

// False when the rule is missing.
bool SetRuleEnabled(CRules& rules, const char* name, bool enabled)
{
    const int index = FindBuiltInRule(rules, name);
    if (index < 0)
        return false;
    rules.GetAt(index).SetEnabled(enabled ? 1 : 0);
    return true;
}

bool LoadAddLeadRules(CRules& rules, CRule& addRule, CRule& finalizeRule)
{
    // If the second rule is missing, addRule has already been overwritten although the answer is
    // false.
    return LoadRuleByName(rules, kAddLeadRule, addRule) && LoadRuleByName(rules, kFinalizeAddingLeadRule, finalizeRule);
}

bool SaveAddLeadRules(CRules& rules, CRule& addRule, CRule& finalizeRule)
{
    CRule alreadyAdded;
    // Loaded before anything is written, so a missing "Lead Already Added Rule" leaves the other
    // two rules untouched.
    if (!LoadRuleByName(rules, kLeadAlreadyAddedRule, alreadyAdded))
        return false;
    // Replaces just the parse fields; the rest of this rule is saved back below as it was loaded.
    alreadyAdded.GetParseFields() = addRule.GetParseFields();
    // Conditions only. The enabled switch travels with the actions (see SplitAddLeadRule), so
    // saving the page leaves both that switch and the reply and stop settings of confirmed opt-in
    // alone.
    if (!SaveRuleByName(rules, addRule, kAddLeadRule, true, false))
        return false;
    // The mirror case: actions without conditions. A failure from here on leaves the earlier saves
    // in place.
    if (!SaveRuleByName(rules, finalizeRule, kFinalizeAddingLeadRule, false, true))
        return false;
    if (!SaveRuleByName(rules, alreadyAdded, kLeadAlreadyAddedRule, true, true))
        return false;
    // The conditions went without the actions, the confirmation message with them: it is
    // stored on its own.
    const int index = FindBuiltInRule(rules, kAddLeadRule);
    if (index < 0)
        return false;
    StoreMessageInTemplate(addRule.GetReplyMessage(), *rules.GetAt(index).OpenReplyMessage());
    return true;
}

bool SetConfirmedOptInEnabled(CRules& rules, bool enabled)
{
    if (!SetRuleEnabled(rules, kAddConfirmedLeadRule, enabled))
        return false;
    const int index = FindBuiltInRule(rules, kAddLeadRule);
    if (index < 0)
        return false;
    CRuleRecord addLead = rules.GetAt(index);
    // These three settings are the same for both states of the switch: the sender is added
    // inactive and "Finalize Adding Lead" is named as the next rule.
    addLead.SetChangeSenderState(1);
    addLead.SetNewSenderState(1);
    addLead.SetNextRuleName(kFinalizeAddingLeadRule);
    // On gives reply 1 and stop 1, so the prospect is asked to confirm and processing ends here.
    // Off gives 0 and 0, so processing is not stopped before the finalizing rule.
    addLead.SetReply(enabled ? 1 : 0);
    addLead.SetStopProcessing(enabled ? 1 : 0);
    return true;
}

}  // namespace

bool LoadAddLeadRules(CMailingList& list, CRule& addRule, CRule& finalizeRule)
{
    // No repair may run here: EnsureSignedConfirmation calls this as a step of the follow-up
    // repair, which would otherwise start itself again without end.
    return RunPageOperation(list, Repair::None, kNoInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return LoadAddLeadRules(rules, addRule, finalizeRule); });
}

bool SaveAddLeadRules(CRule& addRule, CRule& finalizeRule, CMailingList& list)
{
    // Kept free of a repair for the same reason as LoadAddLeadRules. Open tables are not
    // invalidated here either; SaveAddLeadSettings is the variant that does both.
    return RunPageOperation(list, Repair::None, kNoInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return SaveAddLeadRules(rules, addRule, finalizeRule); });
}

bool LoadAutoReplyRule(CMailingList& list, CRule& rule)
{
    return RunPageOperation(list, Repair::Simple, kNoInvalidate, Exceptions::Swallow,
                            [&](CRules& rules) { return LoadRuleByName(rules, kAutoReplyRule, rule); });
}

bool SaveAutoReplySettings(CRule& rule, CMailingList& list)
{
    return RunPageOperation(list, Repair::None, kInvalidate, Exceptions::PassOn, [&](CRules& rules) {
        CRule subscribers;
        // Loaded first, so when "Ignore Subscribers" is missing the auto-reply rule is not saved
        // either.
        if (!LoadRuleByName(rules, kIgnoreSubscribersRule, subscribers))
            return false;
        // Both rules read the same fields out of a message.
        subscribers.GetParseFields() = rule.GetParseFields();
        return SaveRuleByName(rules, rule, kAutoReplyRule, true, true) &&
               SaveRuleByName(rules, subscribers, kIgnoreSubscribersRule, true, true);
    });
}

bool IsIgnoreSubscribersEnabled(CMailingList& list)
{
    // False can mean switched off, a failed repair or a thrown error, not just a stored 0.
    return RunPageOperation(list, Repair::Simple, kNoInvalidate, Exceptions::Swallow,
                            [](CRules& rules) { return IsRuleEnabled(rules, kIgnoreSubscribersRule); });
}

bool SetIgnoreSubscribersEnabled(bool enabled, CMailingList& list)
{
    return RunPageOperation(list, Repair::Simple, kInvalidate, Exceptions::Swallow,
                            [&](CRules& rules) { return SetRuleEnabled(rules, kIgnoreSubscribersRule, enabled); });
}

bool LoadForwardUnhandledRule(CMailingList& list, CRule& rule)
{
    // Without a repair a missing rule is answered with false and not recreated.
    return RunPageOperation(list, Repair::None, kNoInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return LoadRuleByName(rules, kForwardUnhandledRule, rule); });
}

bool SaveForwardUnhandledRule(CRule& rule, CMailingList& list)
{
    return RunPageOperation(list, Repair::None, kInvalidate, Exceptions::PassOn, [&](CRules& rules) {
        return SaveRuleByName(rules, rule, kForwardUnhandledRule, true, true);
    });
}

bool IsForwardUnhandledEnabled(CMailingList& list)
{
    // "Forward Unhandled" belongs to both sets, so the repair has to follow the autoresponder's
    // kind.
    return RunPageOperation(list, Repair::OfItsKind, kNoInvalidate, Exceptions::Swallow,
                            [](CRules& rules) { return IsRuleEnabled(rules, kForwardUnhandledRule); });
}

bool SetForwardUnhandledEnabled(bool enabled, CMailingList& list)
{
    return RunPageOperation(list, Repair::OfItsKind, kInvalidate, Exceptions::Swallow,
                            [&](CRules& rules) { return SetRuleEnabled(rules, kForwardUnhandledRule, enabled); });
}

bool LoadLeadRemovalRule(CMailingList& list, CRule& rule)
{
    return RunPageOperation(list, Repair::None, kNoInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return LoadRuleByName(rules, kLeadRemovalRule, rule); });
}

bool SaveLeadRemovalRule(CRule& rule, CMailingList& list)
{
    return RunPageOperation(list, Repair::None, kInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return SaveRuleByName(rules, rule, kLeadRemovalRule, true, true); });
}

bool LoadAddLeadSettings(CMailingList& list, CRule& addRule, CRule& finalizeRule)
{
    // The same body as LoadAddLeadRules, but behind the repair, which also makes sure the
    // confirmation is marked for signing.
    return RunPageOperation(list, Repair::FollowUp, kNoInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return LoadAddLeadRules(rules, addRule, finalizeRule); });
}

bool SaveAddLeadSettings(CRule& addRule, CRule& finalizeRule, CMailingList& list)
{
    return RunPageOperation(list, Repair::FollowUp, kInvalidate, Exceptions::PassOn,
                            [&](CRules& rules) { return SaveAddLeadRules(rules, addRule, finalizeRule); });
}

bool IsConfirmedOptInEnabled(CMailingList& list)
{
    // The switch of "Add Confirmed Lead Rule" alone answers; the reply and stop settings of "Add
    // Lead Rule" are not consulted.
    return RunPageOperation(list, Repair::FollowUp, kNoInvalidate, Exceptions::Swallow,
                            [](CRules& rules) { return IsRuleEnabled(rules, kAddConfirmedLeadRule); });
}

bool SetConfirmedOptInEnabled(bool enabled, CMailingList& list)
{
    return RunPageOperation(list, Repair::FollowUp, kInvalidate, Exceptions::Swallow,
                            [&](CRules& rules) { return SetConfirmedOptInEnabled(rules, enabled); });
}

bool IsAddLeadEnabled(CMailingList& list)
{
    // A simple autoresponder gets its own repair and then answers false, as its set has no "Add
    // Lead Rule".
    return RunPageOperation(list, Repair::OfItsKind, kNoInvalidate, Exceptions::Swallow,
                            [](CRules& rules) { return IsRuleEnabled(rules, kAddLeadRule); });
}

bool SetAddLeadEnabled(bool enabled, CMailingList& list)
{
    return RunPageOperation(list, Repair::OfItsKind, kInvalidate, Exceptions::Swallow, [&](CRules& rules) {
        // Must stay the first step: on a simple autoresponder it fails here, before the calls
        // below could run the follow-up repair and swap in the wrong set.
        if (!SetRuleEnabled(rules, kAddLeadRule, enabled))
            return false;
        // Runs only when switching off. Switching off and on again therefore leaves confirmed
        // opt-in off.
        if (!enabled && !SetConfirmedOptInEnabled(false, list))
            return false;
        (void)SetRuleEnabled(rules, kFinalizeAddingLeadRule, enabled);
        // A missing "Finalize Adding Lead" was ignored above, so this last step decides the
        // result; if it fails, the earlier switches stay changed.
        return SetLeadAlreadyAddedEnabled(enabled, list);
    });
}

bool SetLeadAlreadyAddedEnabled(bool enabled, CMailingList& list)
{
    return RunPageOperation(list, Repair::FollowUp, kInvalidate, Exceptions::Swallow,
                            [&](CRules& rules) { return SetRuleEnabled(rules, kLeadAlreadyAddedRule, enabled); });
}
