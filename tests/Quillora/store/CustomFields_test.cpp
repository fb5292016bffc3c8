// Tests for an autoresponder's custom-field names, its custom data fields and its
// activity log.
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The default row belongs to a table's creation: reopening must not add a second one, and
// RemoveAll must not bring it back.
TEST(MemberCustomFields, NewTableGetsOneRowOfDefaultNames)
{
    CTestFolder folder;
    {
        CMemberCustomFields names(folder / "1.MCF", false);
        EXPECT_EQ(names.GetCount(), 1);
        const std::vector<std::string> all = names.GetFieldNames();
        ASSERT_EQ(all.size(), 64u);
        EXPECT_EQ(all.front(), "Field0");
        EXPECT_EQ(all.back(), "Field63");
        // Field numbers start at 0, so this replaces "Field5". The scope then closes the table,
        // and the name has to come back from the file.
        names.SetFieldName(5, "Company");
    }
    CMemberCustomFields reopened(folder / "1.MCF", false);
    EXPECT_EQ(reopened.GetCount(), 1);
    EXPECT_EQ(reopened.GetFieldName(5), "Company");

    // Opening the second table already creates its default row, so CopyFrom finds one.
    CMemberCustomFields empty(folder / "2.MCF", false);
    reopened.CopyFrom(empty);
    EXPECT_EQ(reopened.GetFieldName(5), "Field5");

    reopened.RemoveAll();
    EXPECT_EQ(reopened.GetCount(), 0);
}

TEST(CustomFields, RowsDefaultCopyAndUpgrade)
{
    CTestFolder folder;
    CCustomFields fields(folder / "1.CFD", false);
    CCustomFieldRecord row = fields.GetAt(fields.Add());
    EXPECT_TRUE(row.IsFixedValue());
    EXPECT_FALSE(row.IsHtml());
    // A fixed value is stored as "0" in column 3, the same text the hand-made old record below
    // carries.
    EXPECT_EQ(row.GetString(3), "0");
    row.SetName("Order");
    row.SetFixedValue(false);
    row.SetExpression("Order no\\. ([0-9]+)");
    row.SetFormat("$1");
    // The copy further down reads "1" here, not "5": CopyFrom carries this column over as a yes or
    // no, not as its raw text.
    row.SetString(kCustomFieldHtmlColumn, "5");
    fields.GetAt(fields.Add()).SetName("deleted");
    fields.GetAt(1).Delete();

    CCustomFields copy(folder / "2.CFD", false);
    copy.GetAt(copy.Add()).SetName("old");
    copy.CopyFrom(fields);
    // The one row left shows two rules: CopyFrom drops the target's own "old" row, and it skips
    // the source row that is marked deleted.
    ASSERT_EQ(copy.GetCount(), 1);
    CCustomFieldRecord copied = copy.GetAt(0);
    EXPECT_EQ(copied.GetName(), "Order");
    EXPECT_EQ(copied.GetString(kCustomFieldHtmlColumn), "1");
    EXPECT_FALSE(copied.IsFixedValue());
    EXPECT_EQ(copied.GetExpression(), "Order no\\. ([0-9]+)");
    EXPECT_EQ(copied.GetFormat(), "$1");

    // A file of version 0x600 has only the first three columns; its rows read as fixed values.
    const std::string old = folder / "3.CFD";
    // One flag byte, then columns of 65, 4097 and 2 bytes, 4165 in all. The zero fill ends each
    // text, as the copies below bring no terminator.
    std::vector<uint8_t> record(1 + 65 + 4097 + 2, 0);
    record[0] = 'N';
    std::memcpy(&record[1], "Old", 3);
    std::memcpy(&record[1 + 65], "value", 5);
    record[1 + 65 + 4097] = '0';
    WriteFileBytes(old, record);
    // The version is stored low byte first, so these four bytes read as 0x600 and make the open
    // upgrade the file.
    WriteFileBytes(old + ".ver", {0x00, 0x06, 0x00, 0x00});
    CCustomFields upgraded(old, false);
    ASSERT_EQ(upgraded.GetCount(), 1);
    EXPECT_EQ(upgraded.GetAt(0).GetName(), "Old");
    EXPECT_EQ(upgraded.GetAt(0).GetValue(), "value");
    EXPECT_TRUE(upgraded.GetAt(0).IsFixedValue());
}

TEST(ActivityLog, EntriesAndTimesAfter2038)
{
    CTestFolder folder;
    CActivityLog log(folder / "1.ACL", false);
    CActivityRecord bare = log.GetAt(log.Add());
    EXPECT_EQ(bare.GetKind(), 0);
    EXPECT_EQ(bare.GetTime(), 0);
    EXPECT_EQ(bare.GetString(4), "");

    CActivityRecord entry = log.GetAt(log.Add());
    entry.SetAddress("a@x.org");
    entry.SetTime(1700000000);
    entry.SetSource("Manual");
    entry.SetKind(ACTIVITY_MANUAL_ADDED);
    // The time is kept as decimal text in column 2, so its range is not bound to a 32-bit field.
    EXPECT_EQ(entry.GetString(2), "1700000000");
    // Compared with the number itself because the kind is stored in the file: renumbering the
    // constant would change what existing logs mean.
    EXPECT_EQ(entry.GetKind(), 2);
    // This is 2147483748, just past the signed 32-bit maximum of 2147483647. The shift needs the
    // int64_t operand, as an int could not hold the result.
    const int64_t after2038 = (int64_t{1} << 31) + 100;
    entry.SetTime(after2038);
    EXPECT_EQ(entry.GetTime(), after2038);

    log.RemoveAll();
    EXPECT_EQ(log.GetCount(), 0);
}

}  // namespace
