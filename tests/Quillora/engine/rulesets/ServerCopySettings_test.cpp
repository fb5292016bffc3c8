// The server-copy settings read back from the removal flags of the rules.
#include "Quillora/engine/rulesets/ServerCopySettings.h"

#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "RuleSetTestSupport.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rules.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The flag is a number and not a bool, so that a value such as 2 can be stored as well.
struct StoredRule {
    const char* name;
    int removalFlag;   // stored text of column 7, written as it stands
    bool deleted;
};

// The two bools are the expected answers; the rules are appended in the order given, which matters
// because the last live one of each kind decides.
struct Case {
    const char* what;
    std::vector<StoredRule> rules;
    bool leaveCopies;
    bool removeWhenMatched;
};

TEST(ServerCopySettingsTest, ReadsThePairFromTheLastLiveRuleOfEachKind)
{
    // The two answers come from different rules. leaveCopies is false only if the last live
    // removal rule stores 1, and removeWhenMatched is true only if the last live other rule does.
    // For the sound set the removal rule has 0 and the rule before it 1, which gives true, true.
    // Where a kind has no live rule its answer falls back to the empty table's: copies are left,
    // and matched messages are not removed.
    const Case cases[] = {
        {"an empty table", {}, true, false},
        {"only the removal rule, flag off", {{kRemoveFromServerRule, 0, false}}, true, false},
        {"only the removal rule, flag on", {{kRemoveFromServerRule, 1, false}}, false, false},
        {"another rule alone, flag on", {{kAutoReplyRule, 1, false}}, true, true},
        {"a sound simple set removing matched messages",
         {{kIgnoreBlockedRule, 1, false},
          {kIgnoreSubscribersRule, 1, false},
          {kAutoReplyRule, 1, false},
          {kForwardUnhandledRule, 1, false},
          {kRemoveFromServerRule, 0, false}},
         true, true},
        {"the last other rule decides", {{kAutoReplyRule, 1, false}, {"My rule", 0, false}}, true, false},
        {"the last removal rule decides",
         {{kRemoveFromServerRule, 0, false}, {kRemoveFromServerRule, 1, false}},
         false, false},
        {"deleted rules are skipped",
         {{kAutoReplyRule, 1, false}, {kAddLeadRule, 0, true}, {kRemoveFromServerRule, 1, true}},
         true, true},
        {"a name in another case is another rule",
         {{"remove messages from server", 1, false}},
         true, true},
        {"a flag reads as set only when stored as 1", {{kAutoReplyRule, 2, false}}, true, false},
    };
    for (const Case& c : cases) {
        CTestFolder folder;
        CMailingLists lists(folder / "LISTS.CST", false);
        CMailingList list = lists.GetAt(lists.Add());
        {
            std::unique_ptr<CRules> rules = list.GetRules();
            for (const StoredRule& stored : c.rules) {
                CRuleRecord row = rules->GetAt(rules->AddRuleRecord());
                row.SetName(stored.name);
                // Writing the column as text allows the value 2, which has to read back as not
                // set.
                row.SetString(7, std::to_string(stored.removalFlag));
                if (stored.deleted)
                    row.Delete();
            }
        }
        // Both variables start opposite to the answer for an empty table, so a call that left them
        // unwritten would fail that case.
        bool leaveCopies = false;
        bool removeWhenMatched = true;
        EXPECT_TRUE(GetServerCopySettings(list, leaveCopies, removeWhenMatched)) << c.what;
        EXPECT_EQ(leaveCopies, c.leaveCopies) << c.what;
        EXPECT_EQ(removeWhenMatched, c.removeWhenMatched) << c.what;
    }
}

// What the mail-servers page writes into the rules reads back the same, for either kind,
// and every live rule carries it; a damaged set is repaired first.
TEST(ServerCopySettingsTest, SettingsWrittenIntoTheRulesReadBackTheSame)
{
    // The bools go in, and the two flags are what column 7 must hold afterwards. For {true, true}
    // the ordinary rules get 1 and the removal rule 0.
    struct Pair {
        bool leaveCopies;
        bool removeWhenMatched;
        int otherRulesFlag;
        int removalRuleFlag;
    };
    // Without copies every rule removes, so remove when matched reads back on.
    const Pair pairs[] = {{true, false, 0, 0}, {true, true, 1, 0}, {false, false, 1, 1}, {false, true, 1, 1}};
    CRuleSetTable table;
    for (bool simple : {true, false}) {
        CMailingList list = table.NewList(simple);
        ASSERT_TRUE(simple ? CreateSimpleRuleSet(list) : CreateFollowUpRuleSet(list));
        // The extra user rule makes the set unsound, so the first pair forces a repair before its
        // flags are written. The later pairs work on the repaired set.
        AppendMarkedRule(list, "Subscribe", "");
        for (const Pair& pair : pairs) {
            ASSERT_TRUE(ApplyServerCopySettingsToRules(pair.leaveCopies, pair.removeWhenMatched, list));
            // This starts as the opposite of the expected value, so the check passes only if the
            // call writes it.
            bool leaveCopies = !pair.leaveCopies;
            bool removeWhenMatched = true;
            EXPECT_TRUE(GetServerCopySettings(list, leaveCopies, removeWhenMatched));
            EXPECT_EQ(leaveCopies, pair.leaveCopies);
            // For {false, false} the answer is true and not the false that was passed in, since
            // the ordinary rules then store 1 as well.
            EXPECT_EQ(removeWhenMatched, pair.leaveCopies ? pair.removeWhenMatched : true);
            std::unique_ptr<CRules> rules = list.GetRules();
            int live = 0;
            for (int index = 0; index < rules->GetCount(); ++index) {
                CRuleRecord rule = rules->GetAt(index);
                // Rows deleted by the repair are still in the table and need not carry the new
                // flags.
                if (rule.IsDeleted())
                    continue;
                ++live;
                EXPECT_EQ(rule.GetRemoveFromServer(),
                          rule.GetName() == kRemoveFromServerRule ? pair.removalRuleFlag : pair.otherRulesFlag)
                    << rule.GetName();
            }
            // The user rule went with the repair.
            EXPECT_EQ(live, simple ? 5 : 8);
        }
    }
}

// A set that cannot be repaired is left as it is.
TEST(ServerCopySettingsTest, NothingIsWrittenWhenTheRepairFails)
{
    CRuleSetTable table;
    CMailingList list = table.NewList(true);
    ASSERT_TRUE(CreateSimpleRuleSet(list));
    list.CSSRecord::Delete();
    // The values asked for are the reverse of the defaults the set was created with, so a write to
    // either kind of rule would change what is read back below.
    EXPECT_FALSE(ApplyServerCopySettingsToRules(false, true, list));
    bool leaveCopies = false;
    bool removeWhenMatched = true;
    // Reading needs no repair and still answers true for the deleted autoresponder, which lets the
    // test see that its rules kept their old flags.
    EXPECT_TRUE(GetServerCopySettings(list, leaveCopies, removeWhenMatched));
    EXPECT_TRUE(leaveCopies);
    EXPECT_FALSE(removeWhenMatched);
}

}  // namespace
