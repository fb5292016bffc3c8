// The built-in rule sets and new autoresponders from the setup (see RuleSets.h).
#include "Quillora/engine/rulesets/RuleSets.h"

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/rulesets/DefaultConfirmation.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rules.h"

#include <memory>

namespace {

constexpr CSettingKey kInAddress{"MailServers", "InAddress", "", 0};
constexpr CSettingKey kInLogin{"MailServers", "InLogin", "", 0};
constexpr CSettingKey kInPass{"MailServers", "InPass", "", 0};
constexpr CSettingKey kOutAddress{"MailServers", "OutAddress", "", 0};
constexpr CSettingKey kOutLogin{"MailServers", "OutLogin", "", 0};
constexpr CSettingKey kOutPass{"MailServers", "OutPass", "", 0};

// The removal flags of a new set, from the server-copy settings.
struct RemovalFlags {
    int matched;        // every rule but "Remove Messages From Server"
    int removalRule;    // "Remove Messages From Server"
};

RemovalFlags ReadRemovalFlags()
{
    const int leaveCopies = ReadIntSetting("MailServers", "LeaveCopies", 1);
    if (leaveCopies == 0)
        return {1, 1};
    return {ReadIntSetting("MailServers", "NoCopyIfRuleMatched", 0), 0};
}

// Appends a rule with the values of a new rule and the given name.
CRuleRecord AppendRule(CRules& rules, const char* name)
{
    CRuleRecord rule = rules.GetAt(rules.AddRuleRecord());
    rule.SetName(name);
    return rule;
}

void AppendIgnoreBlocked(CRules& rules, int removal)
{
    CRuleRecord rule = AppendRule(rules, kIgnoreBlockedRule);
    rule.SetBlockedSenderCondition(1);
    rule.SetEnabled(1);
    rule.SetStopProcessing(1);
    rule.SetRemoveFromServer(removal);
}

void AppendRemoveFromServer(CRules& rules, int removal)
{
    CRuleRecord rule = AppendRule(rules, kRemoveFromServerRule);
    rule.SetStopProcessing(1);
    rule.SetEnabled(1);
    rule.SetRemoveFromServer(removal);
}

// The forward rule of both sets: off until turned on; it stops only in the follow-up set.
void AppendForwardUnhandled(CRules& rules, int stop, int removal)
{
    CRuleRecord rule = AppendRule(rules, kForwardUnhandledRule);
    rule.SetEnabled(0);
    rule.SetForward(1);
    rule.SetStopProcessing(stop);
    rule.SetRemoveFromServer(removal);
}

}  // namespace

bool CreateSimpleRuleSet(CMailingList& list, CRules& rules)
{
    Platform::NamedMutexLock lock(rules.GetMutex());
    list.SetSimple(true);
    const RemovalFlags removal = ReadRemovalFlags();

    AppendIgnoreBlocked(rules, removal.matched);

    CRuleRecord subscribers = AppendRule(rules, kIgnoreSubscribersRule);
    subscribers.SetFromCondition(1);
    subscribers.SetFromInactiveProspect(1);
    subscribers.SetFromActiveProspect(1);
    subscribers.SetStopProcessing(0);
    subscribers.SetEnabled(0);
    subscribers.SetNextRuleName(kForwardUnhandledRule);
    subscribers.SetRemoveFromServer(removal.matched);

    CRuleRecord autoReply = AppendRule(rules, kAutoReplyRule);
    autoReply.SetStopProcessing(1);
    autoReply.SetRemoveFromServer(removal.matched);

    AppendForwardUnhandled(rules, 0, removal.matched);
    AppendRemoveFromServer(rules, removal.removalRule);
    return true;
}

bool CreateSimpleRuleSet(CMailingList& list)
{
    return CreateSimpleRuleSet(list, *list.GetRules());
}

bool CreateFollowUpRuleSet(CMailingList& list, CRules& rules)
{
    try {
        Platform::NamedMutexLock lock(rules.GetMutex());
        list.SetSimple(false);
        const RemovalFlags removal = ReadRemovalFlags();

        AppendIgnoreBlocked(rules, removal.matched);

        CRuleRecord confirmed = AppendRule(rules, kAddConfirmedLeadRule);
        confirmed.SetReplyToSignedCondition(1);
        confirmed.SetFromCondition(1);
        confirmed.SetFromInactiveProspect(1);
        confirmed.SetFromActiveProspect(0);
        confirmed.SetEnabled(0);
        confirmed.SetStopProcessing(0);
        confirmed.SetNextRuleName(kFinalizeAddingLeadRule);
        confirmed.SetRemoveFromServer(removal.matched);

        CRuleRecord removalRule = AppendRule(rules, kLeadRemovalRule);
        removalRule.SetEnabled(0);
        removalRule.SetStopProcessing(1);
        removalRule.SetFromCondition(1);
        removalRule.SetFromActiveProspect(1);
        removalRule.SetFromInactiveProspect(0);
        removalRule.SetRemoveFromServer(removal.matched);

        CRuleRecord alreadyAdded = AppendRule(rules, kLeadAlreadyAddedRule);
        alreadyAdded.SetFromCondition(1);
        alreadyAdded.SetFromActiveProspect(1);
        alreadyAdded.SetFromInactiveProspect(0);
        alreadyAdded.SetEnabled(0);
        alreadyAdded.SetStopProcessing(0);
        alreadyAdded.SetNextRuleName(kForwardUnhandledRule);
        alreadyAdded.SetRemoveFromServer(removal.matched);

        CRuleRecord addLead = AppendRule(rules, kAddLeadRule);
        addLead.SetReply(0);
        // Without the confirmation message the set is still made; the repair and the
        // opt-in page can fill it in later.
        (void)ConfigureAddLeadRule(addLead);
        addLead.SetEnabled(0);
        addLead.SetRemoveFromServer(removal.matched);

        AppendForwardUnhandled(rules, 1, removal.matched);
        AppendRemoveFromServer(rules, removal.removalRule);

        CRuleRecord finalize = AppendRule(rules, kFinalizeAddingLeadRule);
        finalize.SetStopProcessing(1);
        finalize.SetChangeSenderState(1);
        finalize.SetNewSenderState(0);
        finalize.SetEnabled(1);
        finalize.SetRemoveFromServer(removal.matched);
        return true;
    } catch (...) {
        return false;
    }
}

bool CreateFollowUpRuleSet(CMailingList& list)
{
    try {
        return CreateFollowUpRuleSet(list, *list.GetRules());
    } catch (...) {
        return false;
    }
}

bool ConfigureAddLeadRule(CRuleRecord& rule)
{
    Platform::NamedMutexLock lock(rule.GetMutex());
    rule.SetAddSenderToProspects(1);
    rule.SetStopProcessing(0);
    rule.SetChangeSenderState(0);
    rule.SetNewSenderState(1);
    rule.SetNextRuleName(kFinalizeAddingLeadRule);
    return LoadDefaultConfirmation(*rule.OpenReplyMessage());
}

int AddDefaultListRecord(CMailingLists& lists)
{
    Platform::NamedMutexLock lock(lists.GetMutex());
    // Add gives the new row the defaults of a new autoresponder (SetDefaults).
    return lists.Add();
}

int CreateAutoresponderFromSetup(bool sequential, CMailingLists& lists)
{
    Platform::NamedMutexLock lock(lists.GetMutex());
    InvalidateAll();
    const int index = AddDefaultListRecord(lists);
    if (index < 0)
        return index;
    CMailingList list = lists.GetAt(index);
    list.SetPop3Server(ReadStringSettingByKey(kInAddress));
    list.SetPop3Login(ReadStringSettingByKey(kInLogin));
    list.SetPop3Password(ReadStringSettingByKey(kInPass));
    list.SetDirectDelivery(false);
    list.SetSmtpServer(ReadStringSettingByKey(kOutAddress));
    list.SetSmtpAuthentication(ReadIntSetting("MailServers", "OutAuth", 0) != 0);
    list.SetPopBeforeSmtp(ReadIntSetting("MailServers", "OutPop3Auth", 0) != 0);
    list.SetInboxShared(ReadIntSetting("MailServers", "InboxSharing", 0) != 0);
    list.SetSmtpLogin(ReadStringSettingByKey(kOutLogin));
    list.SetSmtpPassword(ReadStringSettingByKey(kOutPass));
    if (sequential)
        (void)CreateFollowUpRuleSet(list);
    else
        (void)CreateSimpleRuleSet(list);
    return index;
}
