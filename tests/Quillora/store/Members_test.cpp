// The prospect table: names split and joined, lookups by address through the index after
// changes, deletes and packs, custom values, 64-bit times and the refusal of addresses
// longer than their column.
#include "Quillora/store/Members.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Reads the whole event log as raw bytes and returns it as one string, so a test can search it for
// a message without knowing its layout.
std::string ReadEventLogText()
{
    const std::vector<uint8_t> bytes = ReadFileBytes(GetEventLogPath());
    return std::string(bytes.begin(), bytes.end());
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty table in its
// own folder and its first record is number 0.
class MembersTest : public ::testing::Test {
protected:
    // Must stay declared before members_: the table's path is built from it, and reverse
    // destruction order destroys the table before the folder object.
    CTestFolder folder_;
    CMembers members_{folder_ / "1.MBR", false};
};

TEST(FullName, SplitAndJoin)
{
    struct Case {
        const char* full;
        const char* first;
        const char* middle;
        const char* last;
    };
    // Runs of spaces, tabs and newlines separate words. The second word counts as the middle name
    // only when a third follows, so "Anna Berg" has none, while everything from the third word on
    // is the last name, as in "van der Berg".
    const Case cases[] = {
        {"Anna Maria  van der Berg", "Anna", "Maria", "van der Berg"},
        {"Anna", "Anna", "", ""},
        {"Anna Berg", "Anna", "", "Berg"},
        {"", "", "", ""},
        {" \t\n", "", "", ""},
        {"\tAnna\n\nB  C", "Anna", "B", "C"},
    };
    for (const Case& c : cases) {
        // Starting from "x" shows that each part is really written: one left untouched would fail
        // against the expected "".
        std::string first = "x", middle = "x", last = "x";
        SplitFullName(c.full, first, middle, last);
        EXPECT_EQ(first, c.first) << c.full;
        EXPECT_EQ(middle, c.middle) << c.full;
        EXPECT_EQ(last, c.last) << c.full;
    }
    // Each part is trimmed and blank ones are skipped, so a missing middle name leaves no double
    // space.
    EXPECT_EQ(JoinFullName(" Anna ", "", "Berg"), "Anna Berg");
    EXPECT_EQ(JoinFullName("", " ", ""), "");
    EXPECT_EQ(JoinFullName("A", "B", "C"), "A B C");
}

TEST_F(MembersTest, NewProspectIsFoundUnderItsDefaultAddressUntilSet)
{
    // The qualified call takes the base class's Add without arguments, so the address keeps its
    // column default, which must be indexed too.
    const int record = members_.CSSIndexedArray::Add();
    CMember member = members_.GetAt(record);
    EXPECT_EQ(member.GetEmail(), "Enter an email here");
    EXPECT_FALSE(member.IsInactive());
    EXPECT_EQ(member.GetLastFollowUpTime(), 0);
    EXPECT_EQ(members_.FindByEmail("enter an EMAIL here"), record);
    // Changing the address has to replace its index entry: the default stops matching and the new
    // one is found, whatever the case.
    EXPECT_TRUE(member.SetEmail("anna@example.org"));
    EXPECT_EQ(members_.FindByEmail("Enter an email here"), -1);
    EXPECT_EQ(members_.FindByEmail("ANNA@example.org"), record);

    const int added = members_.Add("bob@example.org", "Bob Q  Public Jr");
    CMember bob = members_.GetAt(added);
    EXPECT_EQ(bob.GetFirstName(), "Bob");
    EXPECT_EQ(bob.GetMiddleName(), "Q");
    EXPECT_EQ(bob.GetLastName(), "Public Jr");
    // The full name is joined again from its parts, so the double space before "Public" comes back
    // as one.
    EXPECT_EQ(bob.GetFullName(), "Bob Q Public Jr");
    EXPECT_TRUE(members_.Exists("bob@EXAMPLE.org"));
}

TEST_F(MembersTest, DuplicatesDifferingInCaseAreAllFound)
{
    const int lower = members_.Add("dup@example.org", "");
    const int upper = members_.Add("DUP@Example.org", "");
    members_.Add("other@example.org", "");
    std::vector<int> found;
    EXPECT_TRUE(members_.Find("Dup@example.ORG", found, false));
    // Sorted because the test does not depend on the order in which Find lists equal addresses.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{lower, upper}));

    std::vector<int> duplicates;
    // The record asked is left out of its own duplicates, so each of the two reports just the
    // other.
    members_.GetAt(lower).FindDuplicates(duplicates);
    EXPECT_EQ(duplicates, std::vector<int>{upper});
    duplicates.clear();
    members_.GetAt(upper).FindDuplicates(duplicates);
    EXPECT_EQ(duplicates, std::vector<int>{lower});

    std::vector<int> anywhere;
    // With true the text may stand inside the address, so all three records match on their domain,
    // each listed once.
    EXPECT_TRUE(members_.Find("EXAMPLE", anywhere, true));
    EXPECT_EQ(anywhere.size(), 3u);
    std::vector<int> none;
    EXPECT_FALSE(members_.Find("nobody", none, false));
}

TEST_F(MembersTest, FindByEmailAfterDeleteAndAfterPack)
{
    for (const char* address : {"a@x.org", "b@x.org", "c@x.org", "d@x.org"})
        members_.Add(address, "");
    // Delete marks the row and leaves the others at their numbers, yet both the index lookup and
    // the search inside addresses must pass over it.
    members_.Delete(members_.FindByEmail("b@x.org"));
    EXPECT_EQ(members_.FindByEmail("b@x.org"), -1);
    EXPECT_EQ(members_.GetCount(), 4);  // still in the file, marked
    std::vector<int> anywhere;
    members_.Find("b@x", anywhere, true);
    EXPECT_TRUE(anywhere.empty());

    // Pack returns the number of rows removed. The rows behind "b" move up, "c" from 2 to 1 and
    // "d" from 3 to 2, so the index must be brought in line and record numbers taken earlier no
    // longer hold.
    EXPECT_EQ(members_.Pack(), 1);
    EXPECT_EQ(members_.GetCount(), 3);
    EXPECT_EQ(members_.FindByEmail("a@x.org"), 0);
    EXPECT_EQ(members_.FindByEmail("c@x.org"), 1);
    EXPECT_EQ(members_.FindByEmail("d@x.org"), 2);
    EXPECT_EQ(members_.GetAt(2).GetEmail(), "d@x.org");

    // A second table object on the file sees the same index.
    CMembers again(folder_ / "1.MBR", false);
    EXPECT_EQ(again.FindByEmail("D@X.ORG"), 2);
}

TEST_F(MembersTest, CustomValuesAndSourceMessageRoundTrip)
{
    CMember member = members_.GetAt(members_.Add("c@x.org", "C"));
    const std::string longValue(5000, 'v');
    member.SetCustomFieldValue(0, "first");
    member.SetCustomFieldValue(63, longValue);
    member.SetSourceMessage("From: c@x.org\nSubject: hi\n");
    // Custom field n lies in column 9 + n, so field 63 is column 72.
    EXPECT_EQ(member.GetString(9), "first");
    EXPECT_EQ(member.GetString(72), longValue);
    // The search ignores case and looks inside custom values: ten capital V's match within the
    // 5000 small ones.
    EXPECT_TRUE(member.ContainsText(std::string(10, 'V')));

    CMembers reopened(folder_ / "1.MBR", false);
    CMember read = reopened.GetAt(0);
    EXPECT_EQ(read.GetCustomFieldValue(0), "first");
    EXPECT_EQ(read.GetCustomFieldValue(63), longValue);
    EXPECT_EQ(read.GetCustomFieldValue(1), "");
    EXPECT_EQ(read.GetSourceMessage(), "From: c@x.org\nSubject: hi\n");

    // CopyFrom takes everything but the source message.
    CMember copy = members_.GetAt(members_.Add("target@x.org", ""));
    copy.SetSourceMessage("kept");
    copy.SetLastFollowUpId("STOP");
    member.SetInactive(true);
    copy.CopyFrom(member);
    EXPECT_EQ(copy.GetEmail(), "c@x.org");
    EXPECT_TRUE(copy.IsInactive());
    // Empty values are copied as well: the source has no follow-up id, so "STOP" is overwritten.
    EXPECT_EQ(copy.GetLastFollowUpId(), "");
    EXPECT_EQ(copy.GetCustomFieldValue(63), longValue);
    EXPECT_EQ(copy.GetSourceMessage(), "kept");
    // Copying the address must update the index too, or the record would still be found under its
    // former one.
    EXPECT_EQ(members_.FindByEmail("target@x.org"), -1);
}

TEST_F(MembersTest, TimesAfter2038KeepTheirValue)
{
    CMember member = members_.GetAt(members_.Add("t@x.org", ""));
    member.SetLastFollowUpTime(1700000000);
    EXPECT_EQ(member.GetString(8), "1700000000");  // the text "%i" always gave it
    // 2^32 + 5 would come back as 5 if the time were cut to 32 bits anywhere on its way.
    const int64_t after2038 = int64_t{1} << 32;
    member.SetLastFollowUpTime(after2038 + 5);
    EXPECT_EQ(member.GetLastFollowUpTime(), after2038 + 5);
    member.SetLastFollowUpTime(-5);
    EXPECT_EQ(member.GetLastFollowUpTime(), -5);
    // Text that is no number reads as 0, the same value a new prospect has.
    member.SetString(8, "junk");
    EXPECT_EQ(member.GetLastFollowUpTime(), 0);
}

TEST_F(MembersTest, AnAddressLongerThanTheColumnIsRefusedNotCut)
{
    const std::string fits = std::string(120, 'a') + "@x.org";  // 126
    const std::string tooLong = std::string(130, 'a') + "@x.org";
    // The lengths above, 126 and 136, lie on either side of the limit only while it is 128, so
    // another limit stops the test here.
    ASSERT_EQ(CMember::GetMaxEmailLength(), 128);
    EXPECT_EQ(members_.Add(tooLong, "Long"), -1);
    EXPECT_EQ(members_.GetCount(), 0);
    // The same sender again still adds nothing: no cut copy piles up.
    EXPECT_EQ(members_.Add(tooLong, "Long"), -1);
    EXPECT_EQ(members_.GetCount(), 0);

    const int record = members_.Add(fits, "");
    ASSERT_GE(record, 0);
    CMember member = members_.GetAt(record);
    // A refused change must leave both the row and its index entry as they were.
    EXPECT_FALSE(member.SetEmail(tooLong));
    EXPECT_EQ(member.GetEmail(), fits);
    EXPECT_EQ(members_.FindByEmail(fits), record);
    EXPECT_NE(ReadEventLogText().find("is longer than 128 characters"), std::string::npos);
}

TEST_F(MembersTest, RemoveAllEmptiesTheTableAndItsIndex)
{
    members_.Add("a@x.org", "");
    members_.Add("b@x.org", "");
    CMembers copy(folder_ / "2.MBR", false);
    copy.Add("old@x.org", "");
    copy.CopyFrom(members_);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.FindByEmail("old@x.org"), -1);
    EXPECT_EQ(copy.FindByEmail("b@x.org"), 1);

    members_.RemoveAll();
    EXPECT_EQ(members_.GetCount(), 0);
    EXPECT_FALSE(FileExists(folder_ / "1.MBR.IDX"));
    EXPECT_EQ(members_.FindByEmail("a@x.org"), -1);
}

TEST_F(MembersTest, TwoThreadsAddingThroughTheirOwnTablesKeepOneIndex)
{
    // The GUI's and the worker's table objects on one file, both adding at once.
    constexpr int kEach = 150;
    // Each thread opens its own table object, so the two meet only through the file and its index.
    auto add = [&](const char* prefix) {
        CMembers own(folder_ / "1.MBR", false);
        for (int i = 0; i < kEach; ++i)
            own.Add(prefix + std::to_string(i) + "@x.org", "Name");
    };
    std::thread gui(add, "gui");
    std::thread worker(add, "worker");
    gui.join();
    worker.join();
    // members_ was opened before the threads ran and must still count their 300 rows; one append
    // overwriting another would leave fewer.
    EXPECT_EQ(members_.GetCount(), 2 * kEach);
    for (const char* prefix : {"gui", "worker"})
        for (int i = 0; i < kEach; ++i) {
            const std::string address = prefix + std::to_string(i) + "@x.org";
            const int record = members_.FindByEmail(address);
            ASSERT_GE(record, 0) << address;
            // Reading the address back catches an index entry that points to the wrong row.
            EXPECT_EQ(members_.GetAt(record).GetEmail(), address);
        }
}

}  // namespace
