// New simple and sequential autoresponders: their rows, their rule sets column by column,
// the removal flags from the server-copy settings and the default confirmation message.
#include "Quillora/engine/rulesets/RuleSets.h"

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/rulesets/DefaultConfirmation.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "RuleSetTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

// The last column compared. Columns 2 to 59 give 58 values, and column n stands at index n - 2.
constexpr int kLastRuleColumn = 59;

// Columns a creator writes besides the name, as stored text.
using ColumnValues = std::map<int, std::string>;

// A column that is not listed must hold what AddRuleRecord gives a new row. The name in column 3
// and the removal flag in column 7 are left out of the map, because the test fills them in itself.
struct ExpectedRule {
    const char* name;
    ColumnValues columns;
};

// The order is part of the expectation, since the test pairs each entry with the row at the same
// position. A listed "0" is checked just like a "1": it replaces whatever a new row holds in that
// column.
const std::vector<ExpectedRule> kSimpleSet = {
    {kIgnoreBlockedRule, {{59, "1"}, {2, "1"}, {6, "1"}}},
    {kIgnoreSubscribersRule, {{11, "1"}, {19, "1"}, {18, "1"}, {6, "0"}, {2, "0"}, {55, "Forward Unhandled"}}},
    {kAutoReplyRule, {{6, "1"}}},
    {kForwardUnhandledRule, {{2, "0"}, {12, "1"}, {6, "0"}}},
    {kRemoveFromServerRule, {{6, "1"}}},
};

// "Add Lead Rule" has to stay at position 4, where AddLeadReply and the confirmation test look for
// it. The removal rule states column 2 here, while its entry in the simple set leaves that column
// to the new row's value.
const std::vector<ExpectedRule> kFollowUpSet = {
    {kIgnoreBlockedRule, {{59, "1"}, {2, "1"}, {6, "1"}}},
    {kAddConfirmedLeadRule,
     {{33, "1"}, {11, "1"}, {19, "1"}, {18, "0"}, {2, "0"}, {6, "0"}, {55, "Finalize Adding Lead"}}},
    {kLeadRemovalRule, {{2, "0"}, {6, "1"}, {11, "1"}, {18, "1"}, {19, "0"}}},
    {kLeadAlreadyAddedRule, {{11, "1"}, {18, "1"}, {19, "0"}, {2, "0"}, {6, "0"}, {55, "Forward Unhandled"}}},
    {kAddLeadRule, {{13, "0"}, {5, "1"}, {6, "0"}, {31, "0"}, {52, "1"}, {55, "Finalize Adding Lead"}, {2, "0"}}},
    {kForwardUnhandledRule, {{2, "0"}, {12, "1"}, {6, "1"}}},
    {kRemoveFromServerRule, {{6, "1"}, {2, "1"}}},
    {kFinalizeAddingLeadRule, {{6, "1"}, {31, "1"}, {52, "0"}, {2, "1"}}},
};

// Columns 2 to 59 of a rule row as stored.
std::vector<std::string> StoredColumns(CRuleRecord& row)
{
    // The columns before 2 are left out, so the comparison does not cover them; rule ids are
    // checked separately through GetRuleId.
    std::vector<std::string> columns;
    for (int column = 2; column <= kLastRuleColumn; ++column)
        columns.push_back(row.GetString(column));
    return columns;
}

class RuleSetsTest : public ::testing::Test {
protected:
    // The confirmation lies in the application data folder and would outlast a test. remove_all is
    // used because one test puts a directory at this path, and it does not fail when nothing is
    // there.
    void SetUp() override { std::filesystem::remove_all(ConfirmationPath()); }
    void TearDown() override { std::filesystem::remove_all(ConfirmationPath()); }
    static std::string ConfirmationPath() { return JoinPath(GetAppDataFolder(), kDefaultConfirmationFileName); }

    // What AddRuleRecord gives a new rule, columns 2 to 59.
    std::vector<std::string> NewRuleColumns()
    {
        // Declared ahead of the scratch table, so the folder is destroyed after it. The separate
        // table keeps this sample row out of table_.
        CTestFolder folder;
        CRules scratch(folder / "0.RUL", false);
        CRuleRecord row = scratch.GetAt(scratch.AddRuleRecord());
        return StoredColumns(row);
    }

    // Constructing it writes LeaveCopies 1 and NoCopyIfRuleMatched 0, so the settings one test
    // changes are back at their defaults for the next.
    CRuleSetTable table_;
};

// Every column of every rule of both sets, under each pair of server-copy settings.
TEST_F(RuleSetsTest, NewAutorespondersHaveExactlyTheListedRulesAndColumns)
{
    struct Settings {
        int leaveCopies;
        int noCopyIfRuleMatched;
        const char* matchedFlag;      // column 7 of every rule but the removal rule
        const char* removalRuleFlag;  // column 7 of "Remove Messages From Server"
    };
    // For {1, 1} the ordinary rules store "1" and the removal rule "0": the server copy goes only
    // when a rule matched. With LeaveCopies 0 all rules store "1".
    const Settings settings[] = {
        {1, 0, "0", "0"},
        {1, 1, "1", "0"},
        // Without copies NoCopyIfRuleMatched is not read: its 0 changes nothing.
        {0, 0, "1", "1"},
        {0, 1, "1", "1"},
    };
    // Taken while the default settings are in force. Column 7 is overwritten in each expectation,
    // so its value in this sample does not matter.
    const std::vector<std::string> newRule = NewRuleColumns();
    for (const Settings& s : settings) {
        // Both settings have to be written before the autoresponder is created, because the flags
        // are worked out while its rules are made.
        WriteIntSetting(s.leaveCopies, "MailServers", "LeaveCopies");
        WriteIntSetting(s.noCopyIfRuleMatched, "MailServers", "NoCopyIfRuleMatched");
        for (bool sequential : {false, true}) {
            const std::string what = std::string(sequential ? "sequential" : "simple") + ", LeaveCopies " +
                                     std::to_string(s.leaveCopies) + ", NoCopyIfRuleMatched " +
                                     std::to_string(s.noCopyIfRuleMatched);
            const int index = CreateAutoresponderFromSetup(sequential, table_.Lists());
            // A negative index means that nothing was created, and GetAt must not be reached with
            // it.
            ASSERT_GE(index, 0);
            CMailingList list = table_.Lists().GetAt(index);
            // Column 19 of the autoresponder's row tells the kinds apart: "1" for a simple one,
            // "0" for a sequential one.
            EXPECT_EQ(list.GetString(19), sequential ? "0" : "1") << what;
            const std::vector<ExpectedRule>& expectedSet = sequential ? kFollowUpSet : kSimpleSet;
            std::unique_ptr<CRules> rules = list.GetRules();
            // The loop below indexes expectedSet by row position, so a differing count has to end
            // the test here.
            ASSERT_EQ(rules->GetCount(), static_cast<int>(expectedSet.size())) << what;
            std::set<uint32_t> ids;
            for (int position = 0; position < rules->GetCount(); ++position) {
                const ExpectedRule& expected = expectedSet[static_cast<size_t>(position)];
                // The expected row starts as an untouched new one and is then overlaid with the
                // name, the listed columns and the removal flag. A creator that writes a column
                // not listed here therefore fails the comparison too.
                std::vector<std::string> columns = newRule;
                columns[3 - 2] = expected.name;
                for (const auto& [column, value] : expected.columns)
                    columns[static_cast<size_t>(column - 2)] = value;
                columns[7 - 2] = expected.name == std::string(kRemoveFromServerRule) ? s.removalRuleFlag : s.matchedFlag;
                CRuleRecord row = rules->GetAt(position);
                EXPECT_FALSE(row.IsDeleted());
                EXPECT_EQ(StoredColumns(row), columns) << what << ": " << expected.name;
                ids.insert(row.GetRuleId());
            }
            // Equal ids collapse in the set, so one repeated id among five rules would leave a
            // size of 4.
            EXPECT_EQ(ids.size(), expectedSet.size()) << what << ": every rule has its own id";
        }
    }
}

TEST_F(RuleSetsTest, SetupCopiesTheMailServerSettingsIntoTheNewRow)
{
    // Each text is different, so a value that lands in the wrong field is noticed.
    WriteStringSetting("pop.example.org", "MailServers", "InAddress");
    WriteStringSetting("in-user", "MailServers", "InLogin");
    WriteStringSetting("in-secret", "MailServers", "InPass");
    WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
    WriteStringSetting("out-user", "MailServers", "OutLogin");
    WriteStringSetting("out-secret", "MailServers", "OutPass");
    WriteIntSetting(5, "MailServers", "OutAuth");  // any nonzero value is stored as 1
    WriteIntSetting(0, "MailServers", "OutPop3Auth");
    WriteIntSetting(1, "MailServers", "InboxSharing");
    const int first = AddDefaultListRecord(table_.Lists());
    // The switch is set on the row before the new one, to show that the new autoresponder does not
    // take it over from there.
    table_.Lists().GetAt(first).SetDirectDelivery(true);
    const int index = CreateAutoresponderFromSetup(false, table_.Lists());
    // The new row is appended directly behind the existing one.
    EXPECT_EQ(index, first + 1);
    CMailingList list = table_.Lists().GetAt(index);
    EXPECT_EQ(list.GetPop3Server(), "pop.example.org");
    EXPECT_EQ(list.GetPop3Login(), "in-user");
    // The getter gives back the plain password, although the column itself holds the protected
    // form checked further down.
    EXPECT_EQ(list.GetPop3Password(), "in-secret");
    EXPECT_EQ(list.GetSmtpServer(), "smtp.example.org");
    EXPECT_EQ(list.GetSmtpLogin(), "out-user");
    EXPECT_EQ(list.GetSmtpPassword(), "out-secret");
    // OutAuth was written as 5 and is stored as "1"; OutPop3Auth and InboxSharing follow as "0"
    // and "1".
    EXPECT_EQ(list.GetString(9), "1");
    EXPECT_EQ(list.GetString(16), "0");
    EXPECT_EQ(list.GetString(17), "1");
    EXPECT_EQ(list.GetString(32), "0");
    // The passwords are stored protected, never as the plain text.
    EXPECT_NE(list.GetString(8), "in-secret");
    EXPECT_NE(list.GetString(12), "out-secret");
    // Stored settings outlive the test, so the six texts are emptied for the tests that follow.
    for (const char* key : {"InAddress", "InLogin", "InPass", "OutAddress", "OutLogin", "OutPass"})
        WriteStringSetting("", "MailServers", key);
}

// The reply of "Add Lead Rule" in a new sequential autoresponder.
std::string AddLeadReply(CMailingList& list)
{
    // Row 4 is the fifth rule of the follow-up set. The message is returned as text, so it remains
    // usable after the rule table is closed.
    std::unique_ptr<CRules> rules = list.GetRules();
    return rules->GetAt(4).OpenReplyMessage()->ToString();
}

TEST_F(RuleSetsTest, TheConfirmationIsTheDataFolderFileOrAnEmptyMessage)
{
    // Parsing an empty text and writing it out again gives the form an empty message has when
    // stored, which is what the rule's reply is compared with.
    CMessage empty;
    empty.Parse("");
    CMailingList without = table_.Lists().GetAt(CreateAutoresponderFromSetup(true, table_.Lists()));
    EXPECT_EQ(AddLeadReply(without), empty.ToString());

    // The file must exist before the second autoresponder is created, because the confirmation is
    // read at that point and stored in the rule.
    WriteTextFile("Subject: Confirm, please\nX-Test: 1\n\nReply to this message.\n", ConfirmationPath());
    CMailingList with = table_.Lists().GetAt(CreateAutoresponderFromSetup(true, table_.Lists()));
    CMessage reply;
    reply.Parse(AddLeadReply(with));
    EXPECT_EQ(reply.GetSubject(), "Confirm, please");
    // The line break at the end of the file is not part of the body.
    EXPECT_EQ(reply.GetBody(), "Reply to this message.");

    // An unreadable file leaves the template as it was and answers false; the set is
    // still made.
    std::filesystem::remove(ConfirmationPath());
    // A directory in the file's place makes the path exist while it cannot be read as a text file.
    std::filesystem::create_directory(ConfirmationPath());
    std::unique_ptr<CRules> rules = with.GetRules();
    // This template already holds the confirmation loaded earlier, so a failed load that cleared
    // it would lose the subject.
    std::unique_ptr<CMessageTemplate> stored = rules->GetAt(4).OpenReplyMessage();
    EXPECT_FALSE(LoadDefaultConfirmation(*stored));
    EXPECT_EQ(stored->GetSubject(), "Confirm, please");
    CMailingList unreadable = table_.Lists().GetAt(CreateAutoresponderFromSetup(true, table_.Lists()));
    // All eight rules must be live: a confirmation that cannot be read does not stop the set from
    // being made.
    EXPECT_EQ(LiveRuleNames(unreadable).size(), kFollowUpSet.size());
}

TEST_F(RuleSetsTest, TheShippedConfirmationIsCopiedOnlyWhenTheDataFolderHasNone)
{
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    // The shipped file is found through this environment variable. Without it the pointer is null
    // and no path can be built from it, so the test ends here.
    ASSERT_NE(source, nullptr);
    const std::string shipped = JoinPath(source, "Quillora/engine/rulesets/DefaultConfirmation.eml");

    // A missing source answers false and leaves nothing behind at the destination, so the copy
    // below still finds the place free.
    EXPECT_FALSE(CopyShippedDefaultConfirmation(JoinPath(source, "no-such-file.eml")));
    EXPECT_FALSE(PathExists(ConfirmationPath()));

    EXPECT_TRUE(CopyShippedDefaultConfirmation(shipped));
    // Created after the copy, so the reply shows that the copied file is the one a new set reads.
    CMailingList list = table_.Lists().GetAt(CreateAutoresponderFromSetup(true, table_.Lists()));
    CMessage reply;
    reply.Parse(AddLeadReply(list));
    EXPECT_EQ(reply.GetSubject(), "Please confirm your subscription");
    EXPECT_NE(reply.GetBody().find("reply to this message"), std::string::npos);

    // The user's own confirmation stays.
    WriteTextFile("Subject: Mine\n\nMine.\n", ConfirmationPath());
    // The answer is true although nothing is copied: it says that the data folder has a
    // confirmation, not that this call put it there.
    EXPECT_TRUE(CopyShippedDefaultConfirmation(shipped));
    EXPECT_EQ(ReadTextFile(ConfirmationPath()), "Subject: Mine\n\nMine.\n");
}

}  // namespace
