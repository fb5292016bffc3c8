// The catalogues of insertable fields and the setters that fill the field table.
#include "Quillora/messaging/DataFieldCatalogues.h"
#include "Quillora/messaging/DataFieldSetters.h"

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/DataFieldNames.h"
#include "Quillora/messaging/DataFields.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The field table is shared by the whole process, so it is emptied before and after each test. A
// value set by one test would otherwise satisfy or upset an expectation in the next.
class SettersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearDataFields();
        // Written afresh for every test because the name test switches it to 0 and does not put it
        // back.
        WriteIntSetting(1, "Service", "CapitalizeNames");
    }
    void TearDown() override { ClearDataFields(); }

    static CMimeMessage Parsed(const std::string &text)
    {
        CMimeMessage message;
        message.Parse(text);
        return message;
    }
};

// The order fixes the indexes: 7 reply entries at 0 to 6, 8 common ones at 7 to 14, then the
// custom names from 15 in the order given. An entry added to either built-in group shifts every
// index after it.
TEST(Catalogues, ReplyEntriesThenCommonThenCustom)
{
    const DataFieldsPtr reply = CreateReplyDataFieldsWithCustomFields({"Shoe-Size", "Color"});
    ASSERT_EQ(reply->GetCount(), 7u + 8u + 2u);
    EXPECT_EQ(reply->GetName(0), "Original-Subject");
    EXPECT_EQ(reply->GetDescription(0), "Subject of the message that is being replied to.");
    EXPECT_EQ(reply->GetName(6), "Original-From-Last-Name");
    EXPECT_EQ(reply->GetName(7), "To-First-Name");
    EXPECT_EQ(reply->GetPlaceholder(7), "$(To-First-Name)");
    EXPECT_EQ(reply->GetName(14), "From-Email");
    EXPECT_EQ(reply->GetName(15), "Shoe-Size");
    EXPECT_EQ(reply->GetDescription(16), "No description.");
    EXPECT_EQ(CreateCommonDataFields()->GetCount(), 8u);
    // Without the reply entries the 8 common ones fill 0 to 7, so the first custom name is at 8.
    EXPECT_EQ(CreateCommonDataFieldsWithCustomFields({"X"})->GetPlaceholder(8), "$(X)");
    EXPECT_TRUE(Platform::StringTableDuplicates().empty());
    EXPECT_EQ(MakeDataFieldPlaceholderById(IDS_DF_TO_FIRST_NAME), "$(To-First-Name)");
}

TEST_F(SettersTest, NamePartsOfSenderAndRecipient)
{
    SetMessageDataFields(Parsed("From: bare@example.com\nTo: \"jan van der berg\" <jan@example.com>\n"
                                "Subject: Hi\nCC: c@example.com\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\nBody\n"));
    // A bare address has no display name: "Friend" stands in for the full and the first name,
    // while the middle and last names stay empty.
    EXPECT_EQ(GetDataField("From-Name"), "Friend");
    EXPECT_EQ(GetDataField("From-First-Name"), "Friend");
    EXPECT_EQ(GetDataField("From-Middle-Name"), "");
    EXPECT_EQ(GetDataField("From-Last-Name"), "");
    EXPECT_EQ(GetDataField("From-Email"), "bare@example.com");
    // The name is cut at the first two blanks: "jan", "van" and the rest, "der berg". Each part
    // has only its first letter raised, hence "Der berg", and From-Name or To-Name is the parts
    // joined again.
    EXPECT_EQ(GetDataField("To-First-Name"), "Jan");
    EXPECT_EQ(GetDataField("To-Middle-Name"), "Van");
    EXPECT_EQ(GetDataField("To-Last-Name"), "Der berg");
    EXPECT_EQ(GetDataField("To-Name"), "Jan Van Der berg");
    EXPECT_EQ(GetDataField("To-Email"), "jan@example.com");
    EXPECT_EQ(GetDataField("Subject"), "Hi");
    EXPECT_EQ(GetDataField("CC"), "c@example.com");
    EXPECT_EQ(GetDataField("Date"), "Mon, 1 Jan 2024 10:00:00 +0000");
    EXPECT_FALSE(GetDataField("Rand3").empty());

    WriteIntSetting(0, "Service", "CapitalizeNames");
    SetMessageDataFields(Parsed("From: \"ann  b  lee\" <a@example.com>\n\nBody\n"));
    // With capitals off the letters stay as sent, but the doubled blanks still shrink to one.
    EXPECT_EQ(GetDataField("From-Name"), "ann b lee");
    EXPECT_EQ(GetDataField("From-Middle-Name"), "b");
}

// Runs itself twice as a fresh process; the child prints the four random fields of one message.
TEST_F(SettersTest, RandomFieldsDifferBetweenProcessesAndFields)
{
    // The child must stop here; going on, it would start children of its own without end.
    if (std::getenv("QUILLORA_PRINT_RANDOM_FIELDS") != nullptr) {
        SetMessageDataFields(Parsed("From: a@example.com\n\nBody\n"));
        std::printf("RANDOM %s %s %s %s\n", GetDataField("Rand").c_str(), GetDataField("Rand1").c_str(),
                    GetDataField("Rand2").c_str(), GetDataField("Rand3").c_str());
        return;
    }
    char self[4096] = {};
    // readlink writes no terminating zero. The zeroed buffer and the byte held back supply it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::set<std::string> runs;
    for (int run = 0; run < 2; ++run) {
        // The filter keeps the child to this one test, and the quotes let the path contain blanks.
        const std::string command = std::string("QUILLORA_PRINT_RANDOM_FIELDS=1 '") + self +
                                    "' --gtest_filter=SettersTest.RandomFieldsDifferBetweenProcessesAndFields";
        FILE *child = ::popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string line;
        char buffer[512];
        // The child also prints the test framework's own lines, so only the one starting with
        // "RANDOM " is kept. Reading to the end lets the child finish before pclose collects its
        // exit status.
        while (std::fgets(buffer, sizeof buffer, child) != nullptr)
            if (std::string(buffer).rfind("RANDOM ", 0) == 0)
                line = buffer;
        ASSERT_EQ(::pclose(child), 0);
        ASSERT_FALSE(line.empty());
        runs.insert(line);
    }
    // Two starts of the program must not repeat one sequence (eight 31-bit draws alike by chance
    // is out of the question).
    EXPECT_EQ(runs.size(), 2u);
    const std::string &one = *runs.begin();
    std::set<std::string> values;
    // Skips the 7 characters of "RANDOM ". For "RANDOM 11 22 33 44\n" the first value runs from 7
    // to the blank at 9 and the next starts at 10; the newline closes the last one.
    size_t from = 7;
    for (size_t space; (space = one.find_first_of(" \n", from)) != std::string::npos; from = space + 1)
        values.insert(one.substr(from, space - from));
    EXPECT_EQ(values.size(), 4u) << one;
}

TEST_F(SettersTest, SenderFieldsAreLiteralAndCustomFieldsApplyInOrder)
{
    const CMimeMessage message = Parsed("From: \"$(Secret) Bob\" <bob@example.com>\n\nOrder: 42 items\n");
    // Gives the placeholder in the sender's name something to expand to, so a wrongly expanded
    // name would show up as "user data Bob".
    SetDataField("Secret", "user data", false);
    // Both Count rows match the body: the first yields "42 pieces", which the second then
    // overwrites. The Missing expression matches nothing.
    const std::vector<CCustomDataField> fields = {
        {"Fixed", "<b>fixed</b>", true, true, "", ""},
        {"Count", "", false, false, "Order: (\\d+)", "$1 pieces"},
        {"Missing", "", false, false, "Nothing (\\d+)", "$1"},
        {"Count", "", false, false, "items", "later row wins"},
    };
    // Must be set before the setter runs, to show that a row without a match leaves the existing
    // value alone.
    SetDataField("Missing", "kept from before", false);
    SetSenderDataFields(message, fields);
    EXPECT_EQ(GetDataField("Email"), "bob@example.com");
    EXPECT_EQ(GetDataField("Sender-Name"), "$(Secret) Bob");
    EXPECT_EQ(GetDataField("First-Name"), "$(Secret)");
    EXPECT_EQ(GetDataField("Last-Name"), "Bob");
    EXPECT_EQ(GetDataField("Count"), "later row wins");
    EXPECT_EQ(GetDataField("Missing"), "kept from before");
    // Name brings in text that itself looks like a placeholder; it has to come out unexpanded.
    std::string text = "$(Name) / $(Fixed)";
    ExpandDataFields(&text, false);
    EXPECT_EQ(text, "$(Secret) Bob / fixed"); // the HTML value arrives as text
}

TEST_F(SettersTest, AnInvalidExpressionFailsWithItsText)
{
    const CCustomDataField broken{"Bad", "", false, false, "(unclosed", "$1"};
    try {
        ExtractFormField(Parsed("From: a@example.com\n\nBody\n"), broken);
        FAIL();
    } catch (const CVekException &e) {
        // Only the start of the message is compared, up to the quoted expression; the explanation
        // after it is left open.
        EXPECT_EQ(e.GetMessage().rfind("Error in regular expression \"(unclosed\": ", 0), 0u) << e.GetMessage();
    }
}

TEST_F(SettersTest, ListFieldsAndCapitals)
{
    SetListDataFields("Newsletter", "Weekly news");
    EXPECT_EQ(GetDataField("List-Name"), "Newsletter");
    EXPECT_EQ(GetDataField("List-Usage"), "Weekly news");
    EXPECT_EQ(CapitalizeFirstLetter("ann"), "Ann");
    EXPECT_EQ(CapitalizeFirstLetter(""), "");
    // The first letter is a two-byte UTF-8 character, which must pass through unchanged, not have
    // its first byte altered.
    EXPECT_EQ(CapitalizeFirstLetter("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
}

TEST_F(SettersTest, LinkFieldsFromTheStore)
{
    const std::string path = GetLinkTrackerFilePath();
    std::filesystem::remove(path);
    SetLinkDataFields(); // no store: nothing set, nothing raised
    EXPECT_EQ(GetDataField("LINK: Shop"), "");

    WriteStringSetting("http://clicks.example.test/track.php", "LinkTracker", "TrackingScriptUrl");
    LinkTracker::CLinkCollection links;
    LinkTracker::CLink shop("Shop", "http://shop.example.com/", 0, 0);
    // The id holds characters with a meaning in a URL. Unescaped, "&" would end the parameter and
    // "#" would start a fragment; they become %26 and %23, and the blank %20.
    shop.SetRemoteId("a&b #1");
    links.Add(shop);
    links.Save(path);
    SetLinkDataFields();
    EXPECT_EQ(GetDataField("LINK: Shop"), "http://clicks.example.test/track.php?i=a%26b%20%231");

    // Without this the link value set above would still be in the table and the check for an empty
    // one would fail.
    ClearDataFields();
    WriteBytes(path, "<ObjectStreamRoot><LinkTracker-LinkCollection>");
    SetLinkDataFields(); // a damaged store sets nothing
    EXPECT_EQ(GetDataField("LINK: Shop"), "");
    std::filesystem::remove(path);
}

} // namespace
