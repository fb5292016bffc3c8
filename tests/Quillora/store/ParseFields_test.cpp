// Parse fields of rules: saving in place, loading, and files of older versions.
#include "Quillora/store/ParseFields.h"

#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

namespace {

// Builds fields named tag0, tag1 and so on. Odd ones get 1 and 7 as their two numbers, even ones
// 0, so the 7 can show how a nonzero value is stored.
CParseFieldList Fields(int count, const std::string& tag)
{
    CParseFieldList list;
    for (int i = 0; i < count; ++i)
        list.push_back(CParseField{tag + std::to_string(i), i % 2, "Order (\\d+)", "$1", "none", i % 2 ? 7 : 0});
    return list;
}

// Deleted rows of the table file itself, counted in its bytes.
int DeletedRows(const std::string& path, int recordSize)
{
    // Steps through the file one record at a time and reads the status byte at its start.
    // recordSize must be above 0, or the loop would not advance; an incomplete record at the end
    // is not counted.
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    int deleted = 0;
    for (size_t at = 0; at + static_cast<size_t>(recordSize) <= bytes.size(); at += static_cast<size_t>(recordSize))
        deleted += bytes[at] == 'Y';
    return deleted;
}

TEST(ParseFields, SavingFiveThenThreeLeavesThreeRowsAndNoDeletedOnes)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL.1.rpf";
    CParseFields table(path, false);
    Fields(5, "five").SaveTo(table);
    EXPECT_EQ(table.GetCount(), 5);
    const CParseFieldList three = Fields(3, "three");
    three.SaveTo(table);
    EXPECT_EQ(table.GetCount(), 3);
    // Looks at the file's own bytes, so surplus rows that were merely marked would show up.
    EXPECT_EQ(DeletedRows(path, table.GetTable().GetRecordSize()), 0);

    CParseFieldList loaded;
    loaded.LoadFrom(table);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].GetName(), "three0");
    EXPECT_EQ(loaded[1].GetTrimWhitespace(), 1);  // any nonzero value is stored as 1
    EXPECT_EQ(loaded[2].GetDefaultValue(), "none");
    // Compares field 0 because its numbers are 0 and come back unchanged, unlike the 7 in field 1.
    EXPECT_EQ(loaded[0], three[0]);
}

TEST(ParseFields, DeletedRowSkippedThenRemovedAndEmptyListLeavesNoFile)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL.1.rpf";
    {
        CParseFields table(path, false);
        Fields(3, "f").SaveTo(table);
        // Loading skips the marked middle row, so "f2" moves to index 1 of the list.
        table.GetAt(1).Delete();
        CParseFieldList loaded;
        loaded.LoadFrom(table);
        ASSERT_EQ(loaded.size(), 2u);
        EXPECT_EQ(loaded[1].GetName(), "f2");
        loaded.SaveTo(table);
        EXPECT_EQ(table.GetCount(), 2);
        CParseFieldList().SaveTo(table);
        EXPECT_EQ(table.GetCount(), 0);
    }
    // Checked after the block ends, once the table object has been destroyed.
    EXPECT_FALSE(FileExists(path));
}

TEST(ParseFields, FileOfVersion0x700ReadOnlyHasEmptyDefaults)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL.1.rpf";
    // One row of the five columns of version 0x700: status, 65 + 2 + 1025 + 1025 + 2.
    std::vector<uint8_t> record(1 + 65 + 2 + 1025 + 1025 + 2, 0);
    // The columns start at 1, 66, 68, 1093 and 2118, after the status byte 'N' of a live row. The
    // fourth stays all zeros and reads as "".
    record[0] = 'N';
    record[1] = 'N';
    record[66] = '1';
    record[68] = 'x';
    record[68 + 1025 + 1025] = '1';
    WriteFileBytes(path, record);
    // The version is stored low byte first, so 00 07 00 00 is 0x700.
    WriteFileBytes(path + ".ver", {0x00, 0x07, 0x00, 0x00});
    CParseFields table(path, true);
    CParseFieldList loaded;
    loaded.LoadFrom(table);
    ASSERT_EQ(loaded.size(), 1u);
    // The fifth value, the default, has no column in this layout and loads as "", while the last 1
    // comes from offset 2118.
    EXPECT_EQ(loaded[0], (CParseField{"N", 1, "x", "", "", 1}));
}

}  // namespace
