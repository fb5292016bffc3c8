// The autoresponder record: new-row defaults, the two range checks, protected passwords,
// and the send window under a clock the test sets.
#include "Quillora/store/MailingLists.h"

#include "Platform/ProtectedText.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives each test an autoresponder table in a folder of its own, a fixed time zone, and a
// send-window clock that is cleared afterwards.
class MailingListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    // A test's clock may refer to its local variables, so it must be taken out before another test
    // could call it.
    void TearDown() override { SetSendWindowClock({}); }

    // Declared before lists_, whose path needs it, and therefore destroyed after it.
    CTestFolder folder_;
    CMailingLists lists_{folder_ / "LISTS.CST", false};
};

// Built from iterators, the string keeps zero bytes, so a search covers the whole file and does
// not stop at the first zero.
std::string FileText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(MailingListTest, NewRowReadsItsDefaults)
{
    CMailingList list = lists_.GetAt(lists_.Add());
    EXPECT_EQ(list.GetName(), "Enter a name for this autoresponder");
    EXPECT_EQ(list.GetId(), 1);
    EXPECT_TRUE(list.IsEnabled());
    EXPECT_TRUE(list.IsComplete());
    EXPECT_TRUE(list.IsSimple());
    EXPECT_EQ(list.GetLoopProtection(), 3);
    EXPECT_EQ(list.GetSmtpConnections(), 10);
    EXPECT_EQ(list.GetMaxMessagesPerConnection(), 999);
    EXPECT_FALSE(list.IsSendWindow());
    // 127 has all seven day bits set, so a new row allows every weekday.
    EXPECT_EQ(list.GetSendWindowDays(), 127);
    EXPECT_EQ(list.GetSendWindowFrom(), "00:00");
    EXPECT_EQ(list.GetSendWindowTo(), "00:00");
    for (int column : {20, 21, 30})
        EXPECT_EQ(list.GetString(column), "") << column;
    EXPECT_EQ(list.GetString(3), "0");
    EXPECT_EQ(list.GetRedirectAddress(), "");

    const std::string guid = list.GetGuid();
    EXPECT_TRUE(IsGuidText(guid)) << guid;
    // Counting the opening brace as position 0, characters 15 to 18 are the third group, "430e" in
    // {0121B0E6-BE9A-430e-90D9-BBBB22A7BF5E}. Its letters must be lower case.
    EXPECT_EQ(guid.substr(15, 4), ToLowerAscii(guid.substr(15, 4)));
    CMailingList second = lists_.GetAt(lists_.Add());
    EXPECT_EQ(second.GetId(), 2);
    EXPECT_NE(second.GetGuid(), guid);
    EXPECT_EQ(CMailingList::GetMaxNameLength(), 256);
    EXPECT_EQ(CMailingList::GetMaxSmtpPasswordLength(), 64);
}

TEST_F(MailingListTest, RangeChecksStopAtTheirLimitsAndLeaveTheColumn)
{
    CMailingList list = lists_.GetAt(lists_.Add());
    list.SetSmtpConnections(4999);
    EXPECT_EQ(list.GetSmtpConnections(), 4999);
    list.SetSmtpConnections(0);
    EXPECT_EQ(list.GetSmtpConnections(), 0);
    // Both limits are tried from outside: 4999 and 0 were accepted above, 5000 and -1 must throw.
    // ADD_FAILURE does not end the test, so the second value is tried even if the first one
    // passes.
    for (int bad : {5000, -1}) {
        try {
            list.SetSmtpConnections(bad);
            ADD_FAILURE() << bad;
        } catch (const CVekException& e) {
            EXPECT_EQ(e.GetFullMessage(), "Invalid number of simultaneous SMTP connections.");
        }
        // Still the 0 set before the loop: a rejected value must not reach the column.
        EXPECT_EQ(list.GetSmtpConnections(), 0);
    }

    list.SetMaxMessagesPerConnection(99998);
    EXPECT_EQ(list.GetMaxMessagesPerConnection(), 99998);
    for (int bad : {99999, -1}) {
        try {
            list.SetMaxMessagesPerConnection(bad);
            ADD_FAILURE() << bad;
        } catch (const CVekException& e) {
            EXPECT_EQ(e.GetMessage(), InvalidArgumentsErrorText("mailinglist", 345));
        }
        EXPECT_EQ(list.GetMaxMessagesPerConnection(), 99998);
    }
}

// The date fields stay zero, so the tests that use this depend on weekday and time alone. The
// weekday follows std::tm, where Sunday is 0.
std::tm LocalTime(int weekday, int hour, int minute, int second = 0)
{
    std::tm local{};
    local.tm_wday = weekday;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return local;
}

TEST(SendWindow, TimesOfDay)
{
    enum { kSunday = 0, kMonday = 1, kFriday = 5, kSaturday = 6 };
    struct Case {
        const char* from;
        const char* to;
        int hour, minute, second;
        bool inside;
    };
    // Times count in whole minutes. From 09:00 to 17:00 both ends belong to the window, so
    // 17:00:59 is inside and 17:01:00 is not. With a start later than the end the window wraps:
    // for 22:00 to 06:00, 23:00 and 05:59 are inside. A rejected end fits the same rule as minus
    // one: for 20:00 to 25:00 nothing lies before the end, so just the minutes after 20:00 remain.
    const Case cases[] = {
        {"09:00", "17:00", 9, 0, 0, true},     {"09:00", "17:00", 17, 0, 59, true},
        {"09:00", "17:00", 8, 59, 59, false},  {"09:00", "17:00", 17, 1, 0, false},
        // Over midnight both ends are excluded.
        {"22:00", "06:00", 23, 0, 0, true},    {"22:00", "06:00", 5, 59, 0, true},
        {"22:00", "06:00", 22, 0, 0, false},   {"22:00", "06:00", 6, 0, 0, false},
        {"22:00", "06:00", 12, 0, 0, false},
        // Equal ends, or both empty: the whole day.
        {"08:00", "08:00", 3, 0, 0, true},     {"00:00", "00:00", 23, 59, 0, true},
        {"", "", 0, 0, 0, true},               {" 08:00 ", "", 23, 59, 0, true},
        {"08:00", "", 7, 59, 0, false},
        // A rejected start counts as minus one minute: the window starts at midnight.
        {"25:00", "10:00", 0, 0, 0, true},     {"25:00", "10:00", 10, 1, 0, false},
        // A rejected end with a valid start runs from just after the start to midnight.
        {"20:00", "25:00", 20, 0, 0, false},   {"20:00", "25:00", 20, 1, 0, true},
        {"20:00", "25:00", 0, 0, 0, false},
        // 24:00 is midnight.
        {"24:00", "01:00", 0, 0, 0, true},     {"24:00", "01:00", 1, 1, 0, false},
    };
    // The mask 127 admits every day, so the times alone decide these cases.
    for (const Case& c : cases)
        EXPECT_EQ(IsInSendWindowAt(LocalTime(kMonday, c.hour, c.minute, c.second), 127, true, c.from, c.to),
                  c.inside)
            << c.from << "-" << c.to << " at " << c.hour << ":" << c.minute;

    // Weekdays only, no times: Monday-Friday is 31.
    EXPECT_TRUE(IsInSendWindowAt(LocalTime(kFriday, 12, 0), 31, false, "", ""));
    // The day mask starts with Monday, unlike tm_wday: 1+2+4+8+16 = 31 covers Monday to Friday,
    // and Sunday is 64, not 1.
    EXPECT_FALSE(IsInSendWindowAt(LocalTime(kSaturday, 12, 0), 31, false, "", ""));
    EXPECT_FALSE(IsInSendWindowAt(LocalTime(kSunday, 12, 0), 31, false, "", ""));
    EXPECT_TRUE(IsInSendWindowAt(LocalTime(kSunday, 12, 0), 64, false, "", ""));
    // The weekday is tested before the times.
    EXPECT_FALSE(IsInSendWindowAt(LocalTime(kSaturday, 12, 0), 31, true, "09:00", "17:00"));
}

TEST_F(MailingListTest, ActiveNowFollowsTheFlagsAndTheClock)
{
    const std::time_t friday = 1796990400;    // Friday 11 December 2026, 12:00 UTC
    const std::time_t saturday = friday + 86400;
    std::time_t now = friday;
    // The clock captures now by reference, so assigning to now moves the time that IsActiveNow
    // sees.
    SetSendWindowClock([&] { return now; });

    CMailingList list = lists_.GetAt(lists_.Add());
    EXPECT_TRUE(list.IsActiveNow());
    list.SetSendWindow(true);
    list.SetSendWindowDays(31);
    // No times are switched on yet, so the weekday alone decides: Friday is in 31, and the
    // Saturday below is not.
    EXPECT_TRUE(list.IsActiveNow());
    now = saturday;
    EXPECT_FALSE(list.IsActiveNow());
    now = friday;
    list.SetSendWindowTimes(true);
    list.SetSendWindowFrom("13:00");
    list.SetSendWindowTo("17:00");
    // The day is allowed, but 12:00 lies before the start at 13:00.
    EXPECT_FALSE(list.IsActiveNow());
    // Switching the window off overrides the days and times still stored in the row.
    list.SetSendWindow(false);
    EXPECT_TRUE(list.IsActiveNow());
    list.SetEnabled(false);
    EXPECT_FALSE(list.IsActiveNow());
    list.SetEnabled(true);
    // Enabled and complete are both required, even with no send window: each is cleared here while
    // the other is set.
    list.SetComplete(false);
    EXPECT_FALSE(list.IsActiveNow());
}

TEST_F(MailingListTest, PasswordsAreStoredProtectedAndReadPlain)
{
    CMailingList list = lists_.GetAt(lists_.Add());
    const std::string longSecret = "correct horse battery staple, forty chars";
    list.SetPop3Password("pw1");
    list.SetSmtpPassword(longSecret);
    // The extra character makes the two long passwords differ, so a reference that led to the
    // other's text would show.
    list.SetDirectPassword(longSecret + "!");
    EXPECT_EQ(list.GetPop3Password(), "pw1");
    EXPECT_EQ(list.GetSmtpPassword(), longSecret);
    EXPECT_EQ(list.GetDirectPassword(), longSecret + "!");
    // Columns 8, 12 and 40 hold the POP3, SMTP and direct passwords. GetString returns the stored
    // text, where the getters return the plain one.
    for (int column : {8, 12, 40}) {
        const std::string stored = list.GetString(column);
        EXPECT_TRUE(Platform::IsProtectedText(stored)) << column;
        EXPECT_LE(stored.size(), 64u);
    }
    // The short one fits the column inline; the long ones are references.
    EXPECT_EQ(list.GetString(8)[0], '\x01');
    EXPECT_EQ(list.GetString(12)[0], '\x02');
    // Both long passwords contain "horse", so one search of the table file covers the two.
    EXPECT_EQ(FileText(folder_ / "LISTS.CST").find("horse"), std::string::npos);

    // A plain value of an earlier version reads as it stands and is protected when written.
    list.SetString(8, "legacy");
    EXPECT_EQ(list.GetPop3Password(), "legacy");
    // Reading and writing back is enough to convert an old plain value; reading alone leaves the
    // column as it was.
    list.SetPop3Password(list.GetPop3Password());
    EXPECT_TRUE(Platform::IsProtectedText(list.GetString(8)));
    EXPECT_EQ(list.GetPop3Password(), "legacy");
}

TEST(GuidText, OnlyTheGuidShapePasses)
{
    EXPECT_TRUE(IsGuidText("{0121B0E6-BE9A-430e-90D9-BBBB22A7BF5E}"));
    // The bad texts include one digit too few, one character after the closing brace, a slash for
    // a dash and a G among the hex digits. The whole text has to match, because identifiers
    // accepted here become part of file names, as in the follow-up table.
    for (const char* bad : {"", "..", "{0121B0E6-BE9A-430e-90D9-BBBB22A7BF5}", "{0121B0E6-BE9A-430e-90D9-BBBB22A7BF5E}x",
                            "{0121B0E6/BE9A-430e-90D9-BBBB22A7BF5E}", "{0121B0E6-BE9A-430e-90D9-BBBB22A7BF5G}",
                            "../../../../etc/passwd"})
        EXPECT_FALSE(IsGuidText(bad)) << bad;
}

}  // namespace
