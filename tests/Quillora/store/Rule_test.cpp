// Rules: the row with its defaults and accessors, the in-memory rule saved and loaded with
// its companion files, deleting a rule, and copying a rules table.
#include "Quillora/store/Rule.h"

#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// A rule with something in every list, parse field and message.
CRule FullRule(const std::string& name)
{
    CRule rule;
    rule.SetName(name);
    rule.SetEnabled(0);
    rule.GetSubjectWords() = {"subscribe", "join"};
    rule.GetBodyWords() = {"please add"};
    // The getter hands out the rule's own list, so this assignment empties it in place; the
    // pattern pushed next is then entry 0, the one a later test asks MatchAt about.
    rule.GetFromAddresses() = {};
    rule.GetFromAddresses().push_back(".*@example\\.org");
    rule.SetFromCondition(1);
    rule.SetFromUseRegex(1);
    rule.GetToAddresses().push_back("list@x.org");
    rule.GetForwardAddresses().push_back("boss@x.org");
    rule.SetForward(1);
    rule.GetSendAddresses().push_back("copy@x.org");
    rule.SetSignForwardedMessage(1);
    rule.GetParseFields().push_back(CParseField{"Order", 1, "Order (\\d+)", "$1", "none", 1});
    // The name goes into the reply as well as the row, so a rule that ends up with another rule's
    // reply compares unequal.
    rule.GetReplyMessage().SetSubject("Welcome " + name);
    rule.GetInvalidFormatReply().SetSubject("Wrong format");
    rule.GetFooter().SetSubject("Footer");
    rule.GetHeader().SetSubject("Header");
    rule.GetSendMessageTemplate().SetSubject("Sent");
    // Kept at 1 so that a later test can set it to 0 and see from the row whether the action
    // columns were written.
    rule.SetReply(1);
    rule.SetOverrideFromText("Me <me@x.org>");
    rule.SetSubjectTemplate("Re: $(Original-Subject)");
    rule.SetOtherListGuid("{00000000-0000-0000-0000-000000000000}");
    return rule;
}

// GoogleTest builds a new fixture for each test, so every test begins with its own folder and a
// table without rules, and rule numbers start at 1.
class RuleTest : public ::testing::Test {
protected:
    CRuleRecord NewRow() { return rules_.GetAt(rules_.AddRuleRecord()); }
    std::string Companion(CRuleRecord& row, const char* extension) { return row.GetCompanionPath(extension); }

    CTestFolder folder_;
    // Must stay below folder_: members are initialised in the order declared, and this path needs
    // the folder. Destruction runs the other way, so the table goes before its folder.
    CRules rules_{folder_ / "7.RUL", false};
};

TEST_F(RuleTest, NewRowDefaultsAndAccessors)
{
    CRuleRecord row = NewRow();
    EXPECT_EQ(row.GetRuleId(), 1u);
    EXPECT_EQ(row.GetEnabled(), 1);
    EXPECT_EQ(row.GetName(), "");
    EXPECT_EQ(row.GetReply(), 0);
    EXPECT_EQ(row.GetBlockedSenderCondition(), 0);
    // Read by column number, this shows the stored text itself, which a numeric accessor would
    // not.
    EXPECT_EQ(row.GetString(59), "0");
    EXPECT_EQ(row.GetString(28), "");  // the To override is left as the append left it
    EXPECT_EQ(row.GetSubjectTemplate(), "$(Original-Subject)");
    EXPECT_EQ(Companion(row, "suw"), folder_ / "7.RUL.1.suw");

    // Two kinds of column take the same 2: the signing column keeps it, while the prospects flag
    // reads back as 1. The flag's setter has to store 1 for that, since a stored 2 reads as 0, as
    // the direct write to column 5 shows.
    row.SetSignMessage(2);
    row.SetAddSenderToProspects(2);
    row.SetNewSenderState(1);
    EXPECT_EQ(row.GetSignMessage(), 2);
    EXPECT_EQ(row.GetAddSenderToProspects(), 1);
    row.SetString(5, "2");  // a flag column reads 1 only for the stored number 1
    EXPECT_EQ(row.GetAddSenderToProspects(), 0);

    CRule rule;
    rule.LoadFrom(row);
    EXPECT_EQ(rule.GetSubjectTemplate(), "$(Original-Subject)");
    // The rule's forwarded-message setting comes from the row's SignMessage column, hence the 2
    // set above.
    EXPECT_EQ(rule.GetSignForwardedMessage(), 2);
    EXPECT_EQ(rule.GetNewSenderState(), 1);
}

TEST_F(RuleTest, DefaultRuleSavedAndLoadedComparesEqual)
{
    const CRule fresh;
    EXPECT_EQ(fresh.GetName(), "Enter a rule name here");
    CRuleRecord row = NewRow();
    CRule saved = fresh;
    saved.SaveAllTo(row);
    CRule loaded;
    // A differing name makes sure that the equality below can come only from what LoadFrom
    // replaced.
    loaded.SetName("something else");
    loaded.LoadFrom(row);
    EXPECT_TRUE(loaded == fresh);

    CRule full = FullRule("Full");
    full.SaveAllTo(row);
    loaded.LoadFrom(row);
    EXPECT_TRUE(loaded == full);
    EXPECT_EQ(loaded.GetPatternError(), "");
    EXPECT_TRUE(loaded.GetFromAddresses().MatchAt(0, "anna@example.org", loaded.GetFromUseRegex()));

    // Assigning a rule to itself changes nothing.
    CRule& same = loaded;
    loaded = same;
    EXPECT_TRUE(loaded == full);
}

TEST_F(RuleTest, ListsShrinkInPlaceAndAnEmptyListHasNoFile)
{
    CRuleRecord row = NewRow();
    CRule rule = FullRule("Lists");
    rule.GetSubjectWords() = {"a", "b", "c"};
    rule.SaveAllTo(row);
    // The second save goes over the files of the first: three subject words become one, so rows
    // left over would show in the count, and the cleared body list has to take its existing file
    // away.
    rule.GetSubjectWords() = {"b"};
    rule.GetBodyWords().clear();
    rule.SaveAllTo(row);
    EXPECT_EQ(CRuleWords(Companion(row, "suw"), true).GetCount(), 1);
    EXPECT_FALSE(FileExists(Companion(row, "bow")));
    CRule loaded;
    loaded.LoadFrom(row);
    EXPECT_EQ(loaded.GetSubjectWords(), CStringArray{"b"});
}

TEST_F(RuleTest, ConditionAndActionSavesTouchOnlyTheirOwnFiles)
{
    CRuleRecord row = NewRow();
    CRule rule = FullRule("Parts");
    rule.SaveAllTo(row);
    // With these files gone, finding one after a partial save proves that this save wrote it.
    std::filesystem::remove(Companion(row, "rte"));
    std::filesystem::remove(Companion(row, "rpf"));
    std::filesystem::remove(Companion(row, "rpf") + ".ver");

    // One condition and one action change together, so the save of conditions has something to
    // write and something to leave alone.
    rule.GetSubjectWords() = {"only"};
    rule.SetReply(0);
    rule.SaveTo(true, false, row);
    EXPECT_FALSE(FileExists(Companion(row, "rte")));  // the reply file was not written
    EXPECT_TRUE(FileExists(Companion(row, "rpf")));   // the parse fields were
    EXPECT_EQ(row.GetReply(), 1);                     // nor was the action column
    EXPECT_EQ(CRuleWords(Companion(row, "suw"), true).Read(), CStringArray{"only"});

    std::filesystem::remove(Companion(row, "rpf"));
    std::filesystem::remove(Companion(row, "rpf") + ".ver");
    // This differs from the "only" already on disk, so a save of actions that also wrote
    // conditions would show up in the word list.
    rule.GetSubjectWords() = {"not saved"};
    rule.SaveTo(false, true, row);
    EXPECT_TRUE(FileExists(Companion(row, "rte")));
    EXPECT_FALSE(FileExists(Companion(row, "rpf")));
    EXPECT_EQ(row.GetReply(), 0);
    EXPECT_EQ(CRuleWords(Companion(row, "suw"), true).Read(), CStringArray{"only"});
}

TEST_F(RuleTest, AnInvalidPatternIsReportedWhenTheRuleIsLoaded)
{
    CRuleRecord row = NewRow();
    CRule rule = FullRule("Broken");
    rule.GetToAddresses().push_back("(unclosed");
    rule.SetToUseRegex(1);
    rule.SaveAllTo(row);
    CRule loaded;
    EXPECT_NO_THROW(loaded.LoadFrom(row));
    EXPECT_EQ(loaded.GetPatternError().rfind("Error in regular expression \"(unclosed\"", 0), 0u);
    EXPECT_EQ(loaded.GetName(), "Broken");

    // Without the flag "(unclosed" is plain text. The same object is loaded again, so the error
    // kept from the first load has to be cleared too.
    row.SetToRegex(0);
    row.SetSubjectRegex(1);
    loaded.LoadFrom(row);
    EXPECT_EQ(loaded.GetPatternError(), "");
    EXPECT_TRUE(loaded.GetSubjectPattern(1).Search("please join us"));
    loaded.GetSubjectWords()[1] = "^leave$";  // an edited word is compiled again
    EXPECT_FALSE(loaded.GetSubjectPattern(1).Search("please join us"));
}

TEST_F(RuleTest, DeletingRulesLeavesNoCompanionFile)
{
    // A row that never had a rule saved to it must be deletable without its companion files.
    CRuleRecord bare = NewRow();
    bare.Delete();
    EXPECT_TRUE(bare.IsDeleted());

    CRuleRecord row = NewRow();
    FullRule("Gone").SaveAllTo(row);
    EXPECT_TRUE(FileExists(Companion(row, "sma")));
    row.Delete();
    std::set<std::string> left = FilesIn(folder_.Path());
    left.erase("7.RUL");
    left.erase("7.RUL.ver");
    // The message is evaluated only when the comparison fails, which means the set has an element;
    // begin() of an empty set is never dereferenced.
    EXPECT_EQ(left, std::set<std::string>{}) << *left.begin();
}

TEST_F(RuleTest, CopyRulesFromReplacesEveryRule)
{
    CTestFolder sourceFolder;
    CRules source(sourceFolder / "3.RUL", false);
    for (const char* name : {"first", "second", "third"}) {
        CRuleRecord row = source.GetAt(source.AddRuleRecord());
        FullRule(name).SaveAllTo(row);
    }
    // The argument is a position counted from 0, so "second" goes and "first" and "third" remain.
    source.DeleteRule(1);

    // The target starts with more rules than the source, so files of the surplus numbers would be
    // noticed if the copy left them.
    for (int i = 0; i < 5; ++i) {
        CRuleRecord row = NewRow();
        FullRule("old " + std::to_string(i)).SaveAllTo(row);
    }
    rules_.CopyRulesFrom(source);

    ASSERT_EQ(rules_.GetCount(), 2);
    const char* expected[] = {"first", "third"};
    for (int i = 0; i < 2; ++i) {
        CRuleRecord row = rules_.GetAt(i);
        // Copies are numbered anew without gaps: "third", the third row added to the source,
        // becomes rule 2 here.
        EXPECT_EQ(row.GetRuleId(), static_cast<uint32_t>(i + 1));
        CRule copied;
        copied.LoadFrom(row);
        EXPECT_TRUE(copied == FullRule(expected[i])) << expected[i];
        EXPECT_TRUE(FileExists(Companion(row, "rte")));
    }
    // Nothing of the five earlier rules survives: no companion file of numbers 3 to 5.
    for (const std::string& name : FilesIn(folder_.Path())) {
        // The dot that ends each prefix matters: without it "7.RUL.1" would also accept files of a
        // rule 10.
        const bool table = name == "7.RUL" || name == "7.RUL.ver";
        EXPECT_TRUE(table || name.rfind("7.RUL.1.", 0) == 0 || name.rfind("7.RUL.2.", 0) == 0) << name;
    }
}

}  // namespace
