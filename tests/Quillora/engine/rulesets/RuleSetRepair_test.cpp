// The check and repair of the built-in rule sets: a sound set is left alone, a damaged one
// is rebuilt without losing the user's settings of each built-in rule, an old follow-up
// set is split, and the store's initialisation runs the installed repair.
#include "Quillora/engine/rulesets/RuleSetRepair.h"

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/rulesets/BuiltInRules.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/engine/services/RepairListRules.h"
#include "RuleSetTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Each test gets its own table_, so row counts start from zero. TearDown hands SetRepairListRules
// an empty value, because the repair that InstallBuiltInRuleSets puts in place would otherwise
// stay installed for the tests that follow.
class RuleSetRepairTest : public ::testing::Test {
protected:
    void TearDown() override { SetRepairListRules({}); }
    CRuleSetTable table_;
};

// The marker is stored as the rule's From override text and so travels with the rule's settings.
// Two rows of one name get different markers, such as "c" and "c2", which shows whose settings a
// rebuilt rule took.
struct MarkedRule {
    const char* name;
    const char* marker;
};

// The stored rows stand in table order, while the expected markers stand in the order of
// kSimpleRuleNames. The flag sound says whether the repair must keep the rows in place or build a
// new set.
struct RepairCase {
    const char* what;
    std::vector<MarkedRule> stored;
    bool sound;
    // The marker each built-in rule ends with, in set order ("" for a fresh rule).
    std::vector<std::string> markers;
};

TEST_F(RuleSetRepairTest, SimpleSetsAreLeftSoundOrRebuiltWithTheFirstOldSettings)
{
    // Markers are matched by rule name, not by position: "the wrong order" stores b, a, c, e, d
    // and still ends as a, b, c, d, e. With a duplicate the first row wins, so c is kept and c2 is
    // dropped. A user rule's marker "u" appears in no result.
    const RepairCase cases[] = {
        {"a sound set",
         {{kIgnoreBlockedRule, "a"}, {kIgnoreSubscribersRule, "b"}, {kAutoReplyRule, "c"},
          {kForwardUnhandledRule, "d"}, {kRemoveFromServerRule, "e"}},
         true, {"a", "b", "c", "d", "e"}},
        {"a user rule among them",
         {{kIgnoreBlockedRule, "a"}, {kIgnoreSubscribersRule, "b"}, {"Subscribe", "u"}, {kAutoReplyRule, "c"},
          {kForwardUnhandledRule, "d"}, {kRemoveFromServerRule, "e"}},
         false, {"a", "b", "c", "d", "e"}},
        {"a duplicate right behind its rule",
         {{kIgnoreBlockedRule, "a"}, {kIgnoreSubscribersRule, "b"}, {kAutoReplyRule, "c"}, {kAutoReplyRule, "c2"},
          {kForwardUnhandledRule, "d"}, {kRemoveFromServerRule, "e"}},
         false, {"a", "b", "c", "d", "e"}},
        {"a duplicate at the end",
         {{kIgnoreBlockedRule, "a"}, {kIgnoreSubscribersRule, "b"}, {kAutoReplyRule, "c"},
          {kForwardUnhandledRule, "d"}, {kRemoveFromServerRule, "e"}, {kIgnoreBlockedRule, "a2"}},
         false, {"a", "b", "c", "d", "e"}},
        {"the wrong order",
         {{kIgnoreSubscribersRule, "b"}, {kIgnoreBlockedRule, "a"}, {kAutoReplyRule, "c"},
          {kRemoveFromServerRule, "e"}, {kForwardUnhandledRule, "d"}},
         false, {"a", "b", "c", "d", "e"}},
        {"a rule missing",
         {{kIgnoreBlockedRule, "a"}, {kAutoReplyRule, "c"}, {kForwardUnhandledRule, "d"},
          {kRemoveFromServerRule, "e"}},
         false, {"a", "", "c", "d", "e"}},
        {"a name in another case is a user rule",
         {{"ignore blocked", "x"}, {kIgnoreSubscribersRule, "b"}, {kAutoReplyRule, "c"},
          {kForwardUnhandledRule, "d"}, {kRemoveFromServerRule, "e"}},
         false, {"", "b", "c", "d", "e"}},
        {"an empty table", {}, false, {"", "", "", "", ""}},
    };
    for (const RepairCase& c : cases) {
        CMailingList list = table_.NewList(true);
        for (const MarkedRule& rule : c.stored)
            AppendMarkedRule(list, rule.name, rule.marker);
        // This is both the number of old rows and the first index an appended row can have: with
        // six stored rows a rebuilt set begins at 6 or later.
        const int storedRows = static_cast<int>(c.stored.size());
        // The ids are taken before the repair, because names and markers alone could not tell an
        // untouched row from a rebuilt one with the same settings.
        std::vector<uint32_t> idsBefore;
        for (int index = 0; index < storedRows; ++index)
            idsBefore.push_back(list.GetRules()->GetAt(index).GetRuleId());

        ASSERT_TRUE(RepairSimpleRuleSet(list)) << c.what;

        std::unique_ptr<CRules> rules = list.GetRules();
        // LiveRuleNames passes over deleted rows, so this compares only the set in force: exactly
        // the five built-in names in order, with no user rule or duplicate left live.
        EXPECT_EQ(LiveRuleNames(list), std::vector<std::string>(kSimpleRuleNames.begin(), kSimpleRuleNames.end()))
            << c.what;
        for (size_t i = 0; i < kSimpleRuleNames.size(); ++i) {
            // A name that is not found gives a negative position, so the assertion below has to
            // stand before GetAt.
            const int position = FindBuiltInRule(*rules, kSimpleRuleNames[i]);
            ASSERT_GE(position, 0) << c.what;
            EXPECT_EQ(rules->GetAt(position).GetFromOverride(), c.markers[i]) << c.what << ": " << kSimpleRuleNames[i];
            // A rebuilt set stands behind every old row.
            if (!c.sound) {
                // In the case of the empty table storedRows is 0 and the bound holds for any rule
                // found; in the others it proves that no old row was reused.
                EXPECT_GE(position, storedRows) << c.what;
            }
        }
        if (c.sound) {
            // The equal count rules out appended rows, and the equal ids below rule out rows that
            // were replaced or moved.
            EXPECT_EQ(rules->GetCount(), storedRows) << c.what << ": nothing appended";
            for (int index = 0; index < storedRows; ++index)
                EXPECT_EQ(rules->GetAt(index).GetRuleId(), idsBefore[static_cast<size_t>(index)]) << c.what;
        }
        // A repaired set is sound: a second repair appends nothing.
        const int rowsAfter = rules->GetCount();
        // GetCount includes deleted rows, so a needless second rebuild, which appends rows, would
        // show here even though the live names came out the same.
        EXPECT_TRUE(RepairSimpleRuleSet(list)) << c.what;
        EXPECT_EQ(list.GetRules()->GetCount(), rowsAfter) << c.what;
    }
}

TEST_F(RuleSetRepairTest, AFollowUpSetWithoutTheFinalisingRuleIsSplit)
{
    CMailingList list = table_.NewList(false);
    {
        // The block ends the life of this CRules object before the repair opens the rules for
        // itself.
        std::unique_ptr<CRules> rules = list.GetRules();
        for (const char* name : kFollowUpRuleNames) {
            // Making one side a std::string compares the text; two plain char pointers would
            // compare addresses.
            if (name == std::string(kFinalizeAddingLeadRule))
                continue;
            CRule rule;
            rule.SetName(name);
            // Only this rule gets settings beyond its name. They are chosen so that the split can
            // be followed: the condition has to stay here, while the reply, the stop flag and the
            // message have to move.
            if (name == std::string(kAddLeadRule)) {
                // The old rule that did the whole work: its condition and its actions.
                rule.SetSubjectCondition(1);
                rule.GetSubjectWords().push_back("join");
                rule.SetAddSenderToProspects(1);
                rule.SetReply(1);
                rule.SetStopProcessing(1);
                rule.GetReplyMessage().SetSubject("Welcome aboard");
            }
            // AddRuleRecord answers the index of the new row. SaveAllTo then stores the rule
            // there, with its word list and reply message, which are read back after the split.
            CRuleRecord row = rules->GetAt(rules->AddRuleRecord());
            rule.SaveAllTo(row);
        }
    }
    ASSERT_TRUE(RepairFollowUpRuleSet(list));
    EXPECT_EQ(LiveRuleNames(list), std::vector<std::string>(kFollowUpRuleNames.begin(), kFollowUpRuleNames.end()));

    std::unique_ptr<CRules> rules = list.GetRules();
    CRule addLead;
    CRule finalize;
    // The rules are read in two ways: as CRule objects for the words and reply messages, and as
    // rows for the single flags.
    ASSERT_TRUE(LoadRuleByName(*rules, kAddLeadRule, addLead));
    ASSERT_TRUE(LoadRuleByName(*rules, kFinalizeAddingLeadRule, finalize));
    std::unique_ptr<CRuleRecord> addRow = LiveRule(*rules, kAddLeadRule);
    std::unique_ptr<CRuleRecord> finalizeRow = LiveRule(*rules, kFinalizeAddingLeadRule);

    // "Add Lead Rule" keeps its condition; its actions become the add-lead ones with the
    // standard confirmation (empty here, marked for signing).
    EXPECT_EQ(addLead.GetSubjectCondition(), 1);
    EXPECT_EQ(addLead.GetSubjectWords(), CStringArray{"join"});
    EXPECT_EQ(addRow->GetEnabled(), 1);
    EXPECT_EQ(addRow->GetAddSenderToProspects(), 1);
    // The old rule had the stop flag and the reply at 1. Both are 0 here and 1 in the finalising
    // rule, which this rule now names as its next one.
    EXPECT_EQ(addRow->GetStopProcessing(), 0);
    EXPECT_EQ(addRow->GetReply(), 0);
    EXPECT_EQ(addRow->GetChangeSenderState(), 0);
    EXPECT_EQ(addRow->GetNewSenderState(), 1);
    EXPECT_EQ(addRow->GetNextRuleName(), kFinalizeAddingLeadRule);
    // The old subject "Welcome aboard" must be gone from here and turn up in the finalising rule,
    // so the message has moved and was not merely copied.
    EXPECT_EQ(addLead.GetReplyMessage().GetSubject(), "");
    EXPECT_TRUE(addLead.GetReplyMessage().ShouldSign());

    // "Finalize Adding Lead" runs the former actions, makes the sender active and does
    // not add it.
    EXPECT_EQ(finalizeRow->GetEnabled(), 1);
    EXPECT_EQ(finalizeRow->GetReply(), 1);
    EXPECT_EQ(finalizeRow->GetStopProcessing(), 1);
    // This is the one action of the old rule that is not handed over as it was: the first rule has
    // already added the sender, so the flag goes from 1 to 0.
    EXPECT_EQ(finalizeRow->GetAddSenderToProspects(), 0);
    EXPECT_EQ(finalizeRow->GetChangeSenderState(), 1);
    EXPECT_EQ(finalizeRow->GetNewSenderState(), 0);
    EXPECT_EQ(finalize.GetReplyMessage().GetSubject(), "Welcome aboard");
    // The condition is not copied along; the value 1 and the word "join" stay with the first rule.
    EXPECT_EQ(finalize.GetSubjectCondition(), 0);

    // After the split the set counts as sound, so a second repair must leave the row count as it
    // is, deleted rows included.
    const int rows = rules->GetCount();
    EXPECT_TRUE(RepairFollowUpRuleSet(list));
    EXPECT_EQ(list.GetRules()->GetCount(), rows);
}

TEST_F(RuleSetRepairTest, EveryCheckOfAFollowUpSetSignsTheConfirmation)
{
    CMailingList list = table_.NewList(false);
    ASSERT_TRUE(CreateFollowUpRuleSet(list));
    std::unique_ptr<CRules> rules = list.GetRules();
    // Row 4 is "Add Lead Rule", the fifth of the eight. A newly created set has its confirmation
    // unsigned, so the signing seen below can only come from the repair.
    EXPECT_FALSE(rules->GetAt(4).OpenReplyMessage()->ShouldSign());
    const uint32_t addLeadId = rules->GetAt(4).GetRuleId();
    EXPECT_TRUE(RepairFollowUpRuleSet(list));
    // Eight rows and the same id at row 4 show that the message was changed in place, without a
    // rebuild of the set.
    EXPECT_EQ(rules->GetCount(), 8);
    EXPECT_EQ(rules->GetAt(4).GetRuleId(), addLeadId);
    EXPECT_TRUE(rules->GetAt(4).OpenReplyMessage()->ShouldSign());
}

TEST_F(RuleSetRepairTest, ADisabledRemovalRuleIsTurnedIntoTheEnabledForm)
{
    struct Case {
        int enabled;
        int removalFlag;
        int enabledAfter;
        int removalFlagAfter;
    };
    // A disabled rule comes out enabled with its flag cleared, whatever the flag was: {0, 1} and
    // {0, 0} both end as {1, 0}. An enabled rule keeps its flag, so {1, 1} stays {1, 1}.
    const Case cases[] = {{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}, {1, 0, 1, 0}};
    for (const Case& c : cases) {
        for (bool simple : {true, false}) {
            CMailingList list = table_.NewList(simple);
            ASSERT_TRUE(simple ? CreateSimpleRuleSet(list) : CreateFollowUpRuleSet(list));
            std::unique_ptr<CRules> rules = list.GetRules();
            // The record is fetched once, written before the repair and read after it. That works
            // because it refers to the stored row and does not hold a snapshot of the values.
            std::unique_ptr<CRuleRecord> removal = LiveRule(*rules, kRemoveFromServerRule);
            removal->SetEnabled(c.enabled);
            removal->SetRemoveFromServer(c.removalFlag);
            const int rows = rules->GetCount();
            EXPECT_TRUE(RepairRuleSet(list));
            // The unchanged count also matters for the two checks below: after a rebuild, removal
            // would still point at the old row and not at the live one.
            EXPECT_EQ(rules->GetCount(), rows) << "the kind's repair found the set sound";
            EXPECT_EQ(removal->GetEnabled(), c.enabledAfter);
            EXPECT_EQ(removal->GetRemoveFromServer(), c.removalFlagAfter);
        }
    }
}

TEST_F(RuleSetRepairTest, ADeletedAutoresponderIsNotRepaired)
{
    CMailingList list = table_.NewList(true);
    // The qualified name calls the base class's Delete directly and passes by any Delete that
    // CMailingList declares itself.
    list.CSSRecord::Delete();
    EXPECT_FALSE(RepairSimpleRuleSet(list));
    EXPECT_FALSE(RepairFollowUpRuleSet(list));
    // An empty table would normally be filled with a new set, as the simple cases show, so the
    // count of 0 proves that both repairs stopped before writing.
    EXPECT_EQ(list.GetRules()->GetCount(), 0);
}

TEST_F(RuleSetRepairTest, FindBuiltInRuleMatchesExactlyAndSkipsDeletedRows)
{
    CMailingList list = table_.NewList(true);
    for (const char* name : {kAutoReplyRule, kIgnoreBlockedRule, kAutoReplyRule})
        AppendMarkedRule(list, name, "");
    // Deleting only marks the row, so the others keep their indexes: 0 is the deleted auto-reply
    // rule, 1 the blocked rule and 2 the second auto-reply rule.
    list.GetRules()->DeleteRule(0);
    EXPECT_EQ(FindBuiltInRule(list, kAutoReplyRule, 0), 2);
    EXPECT_EQ(FindBuiltInRule(list, kIgnoreBlockedRule, 0), 1);
    // The last argument is the index at which the search starts. From 2 it is already past the
    // blocked rule at 1, and the answer is -1.
    EXPECT_EQ(FindBuiltInRule(list, kIgnoreBlockedRule, 2), -1);
    EXPECT_EQ(FindBuiltInRule(list, "auto-reply rule", 0), -1);
    // The trailing space is enough to make the names differ, as the lower case is above; nothing
    // is trimmed or folded.
    EXPECT_EQ(FindBuiltInRule(list, "Auto-Reply Rule ", 0), -1);
    EXPECT_EQ(CountLiveRules(list), 2);
}

// The store initialises an autoresponder's files and then runs the installed repair.
TEST_F(RuleSetRepairTest, InitialisingAnAutoresponderGivesItTheSetOfItsKind)
{
    // This has to come before Initialize, which runs whatever repair is installed at that moment.
    InstallBuiltInRuleSets();
    for (bool simple : {true, false}) {
        CMailingList list = table_.NewList(simple);
        // The lone user rule makes the set unsound for either kind, and its name must be missing
        // from the live rules afterwards.
        AppendMarkedRule(list, "Subscribe", "u");
        list.Initialize();
        // Both branches build a temporary vector; binding it to a const reference keeps it alive
        // to the end of the loop body.
        const auto& names = simple ? std::vector<std::string>(kSimpleRuleNames.begin(), kSimpleRuleNames.end())
                                   : std::vector<std::string>(kFollowUpRuleNames.begin(), kFollowUpRuleNames.end());
        EXPECT_EQ(LiveRuleNames(list), names);
        EXPECT_TRUE(RepairListRules(list));
    }
}

}  // namespace
