// The built-in rule sets and new autoresponders from the setup (see RuleSets.h).
#include "Quillora/engine/rulesets/RuleSets.h"

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/engine/rulesets/DefaultConfirmation.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rules.h"

#include <memory>
#include <string_view>
#include <vector>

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

// One switch or number column of a built-in rule and the value a new set gives it.
struct ColumnValue {
    void (CRuleRecord::*set)(int);
    int value;
};

struct BuiltInRule {
    const char* name;
    std::vector<ColumnValue> columns;
    const char* nextRule = nullptr;
    bool addsLeads = false;  // ConfigureAddLeadRule runs between the columns and the switch
};

const std::vector<BuiltInRule>& SimpleRuleSet()
{
    static const std::vector<BuiltInRule> set = {
        {kIgnoreBlockedRule,
         {{&CRuleRecord::SetBlockedSenderCondition, 1}, {&CRuleRecord::SetEnabled, 1},
          {&CRuleRecord::SetStopProcessing, 1}}},
        {kIgnoreSubscribersRule,
         {{&CRuleRecord::SetFromCondition, 1}, {&CRuleRecord::SetFromInactiveProspect, 1},
          {&CRuleRecord::SetFromActiveProspect, 1}, {&CRuleRecord::SetStopProcessing, 0},
          {&CRuleRecord::SetEnabled, 0}},
         kForwardUnhandledRule},
        {kAutoReplyRule, {{&CRuleRecord::SetStopProcessing, 1}}},
        // Does not stop: the message goes on to the removal rule.
        {kForwardUnhandledRule,
         {{&CRuleRecord::SetEnabled, 0}, {&CRuleRecord::SetForward, 1}, {&CRuleRecord::SetStopProcessing, 0}}},
        {kRemoveFromServerRule, {{&CRuleRecord::SetStopProcessing, 1}}},
    };
    return set;
}

const std::vector<BuiltInRule>& FollowUpRuleSet()
{
    static const std::vector<BuiltInRule> set = {
        {kIgnoreBlockedRule,
         {{&CRuleRecord::SetBlockedSenderCondition, 1}, {&CRuleRecord::SetEnabled, 1},
          {&CRuleRecord::SetStopProcessing, 1}}},
        {kAddConfirmedLeadRule,
         {{&CRuleRecord::SetReplyToSignedCondition, 1}, {&CRuleRecord::SetFromCondition, 1},
          {&CRuleRecord::SetFromInactiveProspect, 1}, {&CRuleRecord::SetFromActiveProspect, 0},
          {&CRuleRecord::SetEnabled, 0}, {&CRuleRecord::SetStopProcessing, 0}},
         kFinalizeAddingLeadRule},
        {kLeadRemovalRule,
         {{&CRuleRecord::SetEnabled, 0}, {&CRuleRecord::SetStopProcessing, 1}, {&CRuleRecord::SetFromCondition, 1},
          {&CRuleRecord::SetFromActiveProspect, 1}, {&CRuleRecord::SetFromInactiveProspect, 0}}},
        {kLeadAlreadyAddedRule,
         {{&CRuleRecord::SetFromCondition, 1}, {&CRuleRecord::SetFromActiveProspect, 1},
          {&CRuleRecord::SetFromInactiveProspect, 0}, {&CRuleRecord::SetEnabled, 0},
          {&CRuleRecord::SetStopProcessing, 0}},
         kForwardUnhandledRule},
        {kAddLeadRule, {{&CRuleRecord::SetReply, 0}}, nullptr, true},
        {kForwardUnhandledRule,
         {{&CRuleRecord::SetEnabled, 0}, {&CRuleRecord::SetForward, 1}, {&CRuleRecord::SetStopProcessing, 1}}},
        {kRemoveFromServerRule, {{&CRuleRecord::SetStopProcessing, 1}, {&CRuleRecord::SetEnabled, 1}}},
        // Behind the stopping rule: reached only by a jump, it makes the sender active.
        {kFinalizeAddingLeadRule,
         {{&CRuleRecord::SetStopProcessing, 1}, {&CRuleRecord::SetChangeSenderState, 1},
          {&CRuleRecord::SetNewSenderState, 0}, {&CRuleRecord::SetEnabled, 1}}},
    };
    return set;
}

// Appends the rules of the set behind the rows already in the table, each with the
// values of a new rule and then its own.
void AppendRuleSet(CRules& rules, const std::vector<BuiltInRule>& set)
{
    const RemovalFlags removal = ReadRemovalFlags();
    for (const BuiltInRule& builtIn : set) {
        CRuleRecord rule = rules.GetAt(rules.AddRuleRecord());
        rule.SetName(builtIn.name);
        for (const ColumnValue& column : builtIn.columns)
            (rule.*column.set)(column.value);
        if (builtIn.nextRule != nullptr)
            rule.SetNextRuleName(builtIn.nextRule);
        if (builtIn.addsLeads) {
            // Without the confirmation message the set is still made; the repair and the
            // opt-in page can fill it in later.
            (void)ConfigureAddLeadRule(rule);
            rule.SetEnabled(0);
        }
        const bool isRemovalRule = std::string_view(builtIn.name) == kRemoveFromServerRule;
        rule.SetRemoveFromServer(isRemovalRule ? removal.removalRule : removal.matched);
    }
}

}  // namespace

bool CreateSimpleRuleSet(CMailingList& list, CRules& rules)
{
    Platform::NamedMutexLock lock(rules.GetMutex());
    list.SetSimple(true);
    AppendRuleSet(rules, SimpleRuleSet());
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
        AppendRuleSet(rules, FollowUpRuleSet());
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
