// The property pages' operations on the built-in rules: switches, whole rules, the
// response page's pair of rules and the opt-in page's three.
#include "Quillora/engine/rulesets/RulePages.h"

#include "Quillora/engine/rulesets/BuiltInRules.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "RuleSetTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test builds its own lists through NewSet, changes them with the page operations, then
// checks the result by reading the stored rules back, either as raw columns or through a second
// load.
class RulePagesTest : public ::testing::Test {
protected:
    // The failed creation is reported with EXPECT_TRUE because the fatal ASSERT macros return
    // without a value and so don't compile in a function that returns one. A test goes on with the
    // list even then.
    CMailingList NewSet(bool simple)
    {
        CMailingList list = table_.NewList(simple);
        EXPECT_TRUE(simple ? CreateSimpleRuleSet(list) : CreateFollowUpRuleSet(list));
        return list;
    }
    // Fetches the rules anew at each call, so it sees what an operation stored and not a copy held
    // by the test. A missing rule gives -1, which matches neither the 0 nor the 1 that the tests
    // expect.
    static int Column(CMailingList& list, const char* name, int column)
    {
        std::unique_ptr<CRules> rules = list.GetRules();
        std::unique_ptr<CRuleRecord> rule = LiveRule(*rules, name);
        return rule ? rule->GetInt(column) : -1;
    }
    // GoogleTest constructs the fixture again for every TEST_F, so no test works on another's
    // table object.
    CRuleSetTable table_;
};

TEST_F(RulePagesTest, SwitchesReadAndWriteTheEnabledFlagOfTheirRule)
{
    // One row per switch. The text in the first member is streamed into each failure, as the loop
    // would otherwise not tell which row failed.
    struct Switch {
        const char* what;
        bool simple;
        const char* rule;
        // May be empty: a row built with nullptr has no reader to test, and calling an empty
        // std::function throws, hence the checks before each use.
        std::function<bool(CMailingList&)> isOn;
        std::function<bool(bool, CMailingList&)> set;
        bool damaged;  // a rule of the user's among the built-in ones: the operation repairs first
    };
    const Switch switches[] = {
        {"ignore subscribers", true, kIgnoreSubscribersRule, IsIgnoreSubscribersEnabled, SetIgnoreSubscribersEnabled, true},
        {"forward unhandled, simple", true, kForwardUnhandledRule, IsForwardUnhandledEnabled,
         SetForwardUnhandledEnabled, false},
        {"forward unhandled, sequential", false, kForwardUnhandledRule, IsForwardUnhandledEnabled,
         SetForwardUnhandledEnabled, false},
        {"confirmed opt-in", false, kAddConfirmedLeadRule, IsConfirmedOptInEnabled, SetConfirmedOptInEnabled, false},
        {"add lead", false, kAddLeadRule, IsAddLeadEnabled, SetAddLeadEnabled, false},
        {"lead already added", false, kLeadAlreadyAddedRule, nullptr, SetLeadAlreadyAddedEnabled, true},
    };
    for (const Switch& s : switches) {
        CMailingList list = NewSet(s.simple);
        if (s.damaged)
            AppendMarkedRule(list, "Subscribe", "");
        // A new set starts with the switch off, so the first pass of the loop below shows a real
        // change from off to on.
        if (s.isOn) {
            EXPECT_FALSE(s.isOn(list)) << s.what;
        }
        // On comes before off, so that the second pass has a stored 1 to clear.
        for (bool on : {true, false}) {
            EXPECT_TRUE(s.set(on, list)) << s.what;
            EXPECT_EQ(Column(list, s.rule, 2), on ? 1 : 0) << s.what;
            if (s.isOn) {
                EXPECT_EQ(s.isOn(list), on) << s.what;
            }
        }
        // The count is that of an untouched set, also in the damaged rows: the rule appended there
        // is no longer among the live ones.
        EXPECT_EQ(LiveRuleNames(list).size(), s.simple ? 5u : 8u) << s.what;
        // A switch reads as on only when stored as 1.
        {
            // The stored 0 left by the loop is replaced by 2, which a reader testing for non-zero
            // would take as on. The block ends the life of this rules object before the list is
            // read again.
            std::unique_ptr<CRules> rules = list.GetRules();
            LiveRule(*rules, s.rule)->SetString(2, "2");
        }
        if (s.isOn) {
            EXPECT_FALSE(s.isOn(list)) << s.what;
        }
    }
}

// One setter changes two rules: the enabled flag of the confirmed-lead rule, and columns 13 and 6
// of the add-lead rule. Both passes check all three, so switching off must also undo what
// switching on wrote.
TEST_F(RulePagesTest, ConfirmedOptInMakesTheAddLeadRuleReplyAndStop)
{
    CMailingList list = NewSet(false);
    for (bool on : {true, false}) {
        ASSERT_TRUE(SetConfirmedOptInEnabled(on, list));
        EXPECT_EQ(Column(list, kAddConfirmedLeadRule, 2), on ? 1 : 0);
        EXPECT_EQ(Column(list, kAddLeadRule, 13), on ? 1 : 0);
        EXPECT_EQ(Column(list, kAddLeadRule, 6), on ? 1 : 0);
        // Either way the sender is added inactive and the finalising rule follows.
        EXPECT_EQ(Column(list, kAddLeadRule, 31), 1);
        EXPECT_EQ(Column(list, kAddLeadRule, 52), 1);
        std::unique_ptr<CRules> rules = list.GetRules();
        EXPECT_EQ(LiveRule(*rules, kAddLeadRule)->GetNextRuleName(), kFinalizeAddingLeadRule);
    }
}

TEST_F(RulePagesTest, AddingLeadsSwitchesItsThreeRulesAndOffEndsConfirmedOptIn)
{
    CMailingList list = NewSet(false);
    // Both switches are turned on first, so that the single call that turns adding leads off has
    // four enabled flags and the two opt-in columns to clear.
    ASSERT_TRUE(SetAddLeadEnabled(true, list));
    ASSERT_TRUE(SetConfirmedOptInEnabled(true, list));
    for (const char* rule : {kAddLeadRule, kFinalizeAddingLeadRule, kLeadAlreadyAddedRule, kAddConfirmedLeadRule})
        EXPECT_EQ(Column(list, rule, 2), 1) << rule;

    ASSERT_TRUE(SetAddLeadEnabled(false, list));
    for (const char* rule : {kAddLeadRule, kFinalizeAddingLeadRule, kLeadAlreadyAddedRule, kAddConfirmedLeadRule})
        EXPECT_EQ(Column(list, rule, 2), 0) << rule;
    EXPECT_EQ(Column(list, kAddLeadRule, 13), 0);
    EXPECT_EQ(Column(list, kAddLeadRule, 6), 0);

    // A simple autoresponder has no lead rules.
    CMailingList simple = NewSet(true);
    // Without the rule the reader answers false and the setter fails. The count stays at 5, so the
    // failed call hasn't created the rule either.
    EXPECT_FALSE(IsAddLeadEnabled(simple));
    EXPECT_FALSE(SetAddLeadEnabled(true, simple));
    EXPECT_EQ(LiveRuleNames(simple).size(), 5u);
}

TEST_F(RulePagesTest, WholeRulesRoundTripThroughTheirPages)
{
    struct Page {
        const char* what;
        bool simple;
        std::function<bool(CMailingList&, CRule&)> load;
        std::function<bool(CRule&, CMailingList&)> save;
        // Whether the set holds the page's rule. Where it doesn't, both load and save must return
        // false.
        bool present;
    };
    const Page pages[] = {
        {"forward unhandled", true, LoadForwardUnhandledRule, SaveForwardUnhandledRule, true},
        {"lead removal", false, LoadLeadRemovalRule, SaveLeadRemovalRule, true},
        {"lead removal on a simple autoresponder", true, LoadLeadRemovalRule, SaveLeadRemovalRule, false},
        {"auto-reply", true, LoadAutoReplyRule,
         [](CRule& rule, CMailingList& list) { return SaveAutoReplySettings(rule, list); }, true},
    };
    for (const Page& page : pages) {
        CMailingList list = NewSet(page.simple);
        CRule rule;
        ASSERT_EQ(page.load(list, rule), page.present) << page.what;
        if (!page.present) {
            EXPECT_FALSE(page.save(rule, list)) << page.what;
            continue;
        }
        // The edits go into the rule as loaded, so the save gets the stored values for everything
        // not set here.
        rule.SetEnabled(1);
        rule.SetSubjectCondition(1);
        rule.GetSubjectWords() = {"unsubscribe"};
        rule.SetForward(1);
        rule.GetForwardAddresses().push_back("desk@example.org");
        rule.GetReplyMessage().SetSubject("Noted");
        rule.GetParseFields().push_back(CParseField{"Order", 1, "Order (\\d+)", "$1", "", 1});
        ASSERT_TRUE(page.save(rule, list)) << page.what;
        // A fresh object, so the values compared below can only come from the store and not from
        // the edits above.
        CRule loaded;
        ASSERT_TRUE(page.load(list, loaded)) << page.what;
        EXPECT_EQ(loaded.GetEnabled(), 1) << page.what;
        EXPECT_EQ(loaded.GetSubjectWords(), CStringArray{"unsubscribe"}) << page.what;
        // Compared with the saved rule and not with a literal, because the address was appended to
        // whatever the load had returned; the subject words were replaced outright.
        EXPECT_EQ(loaded.GetForwardAddresses(), rule.GetForwardAddresses()) << page.what;
        EXPECT_EQ(loaded.GetReplyMessage().GetSubject(), "Noted") << page.what;
        EXPECT_EQ(loaded.GetParseFields(), rule.GetParseFields()) << page.what;
        // An unchanged count shows that saving updates the existing rule and adds no second one.
        EXPECT_EQ(LiveRuleNames(list).size(), page.simple ? 5u : 8u) << page.what;
    }
}

TEST_F(RulePagesTest, TheResponsePageSharesItsParseFieldsWithIgnoreSubscribers)
{
    CMailingList list = NewSet(true);
    // Switched on beforehand so that the rule has a setting of its own to lose: its enabled flag
    // must still be 1 after the other rule's page is saved.
    ASSERT_TRUE(SetIgnoreSubscribersEnabled(true, list));
    CRule reply;
    ASSERT_TRUE(LoadAutoReplyRule(list, reply));
    reply.SetReply(1);
    reply.GetParseFields().push_back(CParseField{"Name", 1, "Name: (.*)", "$1", "", 1});
    ASSERT_TRUE(SaveAutoReplySettings(reply, list));

    CRule subscribers;
    ASSERT_TRUE(LoadRuleByName(list, kIgnoreSubscribersRule, subscribers));
    EXPECT_EQ(subscribers.GetParseFields(), reply.GetParseFields());
    // Its own settings stay.
    EXPECT_EQ(subscribers.GetEnabled(), 1);
    EXPECT_EQ(subscribers.GetFromActiveProspect(), 1);
    // Only the parse fields are shared. The reply set on the page reaches column 13 of the
    // auto-reply rule and leaves that of the other rule at 0.
    EXPECT_EQ(Column(list, kAutoReplyRule, 13), 1);
    EXPECT_EQ(Column(list, kIgnoreSubscribersRule, 13), 0);

    // Without "Ignore Subscribers" nothing is saved.
    list.GetRules()->DeleteRule(FindBuiltInRule(list, kIgnoreSubscribersRule));
    // The value differs from the stored one, so a partial save would show: column 13 must keep the
    // 1 of the earlier save and not become 0.
    reply.SetReply(0);
    EXPECT_FALSE(SaveAutoReplySettings(reply, list));
    EXPECT_EQ(Column(list, kAutoReplyRule, 13), 1);
}

// The opt-in page: conditions and confirmation in "Add Lead Rule", actions in "Finalize
// Adding Lead", the parse fields also in "Lead Already Added Rule".
TEST_F(RulePagesTest, TheOptInPageSplitsItsRulesBetweenThreeBuiltInRules)
{
    CMailingList list = NewSet(false);
    CRule add;
    CRule finalize;
    // One load fills both rules, and the save below takes them back as a pair. The third rule is
    // never handed to the test, which later loads it by name.
    ASSERT_TRUE(LoadAddLeadSettings(list, add, finalize));
    EXPECT_TRUE(add.GetReplyMessage().ShouldSign());
    add.SetSubjectCondition(1);
    add.GetSubjectWords() = {"join"};
    add.SetAddSenderToProspects(0);  // an action: not saved into "Add Lead Rule"
    add.GetReplyMessage().SetSubject("Please confirm");
    add.GetParseFields().push_back(CParseField{"Name", 1, "Name: (.*)", "$1", "", 1});
    finalize.SetSubjectCondition(1);  // a condition: not saved into "Finalize Adding Lead"
    finalize.SetReply(1);
    finalize.GetReplyMessage().SetSubject("Welcome");
    ASSERT_TRUE(SaveAddLeadSettings(add, finalize, list));

    CRule addBack;
    CRule finalizeBack;
    ASSERT_TRUE(LoadAddLeadSettings(list, addBack, finalizeBack));
    EXPECT_EQ(addBack.GetSubjectCondition(), 1);
    EXPECT_EQ(addBack.GetSubjectWords(), CStringArray{"join"});
    // Set to 0 before the save but read back as 1: the stored action was kept. The finalising
    // rule's subject condition is the reverse case, set to 1 and read back as 0.
    EXPECT_EQ(addBack.GetAddSenderToProspects(), 1);
    EXPECT_EQ(addBack.GetReplyMessage().GetSubject(), "Please confirm");
    EXPECT_EQ(finalizeBack.GetSubjectCondition(), 0);
    EXPECT_EQ(finalizeBack.GetReply(), 1);
    EXPECT_EQ(finalizeBack.GetReplyMessage().GetSubject(), "Welcome");
    CRule alreadyAdded;
    ASSERT_TRUE(LoadRuleByName(list, kLeadAlreadyAddedRule, alreadyAdded));
    EXPECT_EQ(alreadyAdded.GetParseFields(), add.GetParseFields());
}

}  // namespace
