// The memo store byte for byte: blocks, first-fit reuse with splitting, rewrites through
// a table's memo column, emptying, packing and a store that cannot be opened.
#include "Quillora/store/MemoStore.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/TableFile.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

const CSTableColumnDef kMemoSchema[] = {
    {kColumnMemo, 4, 512, ""},
    {0, 0, 0, nullptr},
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(MemoStore, WholeBlockReuseAndSplitOfALargerFreeBlock)
{
    CTestFolder folder;
    const std::string data = folder / "M.dat1";
    const std::string freeTable = folder / "M.dat2";
    {
        auto store = CreateMemosInfo(data, freeTable);
        ASSERT_TRUE(store);
        int32_t offset = -1;
        ASSERT_TRUE(store->Write("0123456789", offset));
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(Hex(ReadFileBytes(data)), "0a 00 00 00 0a 00 00 00 30 31 32 33 34 35 36 37 38 39");

        ASSERT_TRUE(store->Free(0));
        EXPECT_EQ(Hex(ReadFileBytes(freeTable)), "4e 00 00 00 00 00 00 00 0a 00 00 00 00");
        // 10 is at most 4 + 8: the whole block is handed out with its capacity.
        ASSERT_TRUE(store->Write("abcd", offset));
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(Hex(Slice(ReadFileBytes(data), 0, 12)), "0a 00 00 00 04 00 00 00 61 62 63 64");
        EXPECT_EQ(Hex(ReadFileBytes(freeTable)), "59 00 00 00 00 00 00 00 0a 00 00 00 00");
        std::string text;
        ASSERT_TRUE(store->Read(0, text));
        EXPECT_EQ(text, "abcd");

        ASSERT_TRUE(store->Write(std::string(100, 'x'), offset));
        EXPECT_EQ(offset, 18);
        ASSERT_TRUE(store->Free(18));
        ASSERT_TRUE(store->Write(std::string(20, 'y'), offset));
        EXPECT_EQ(offset, 18);
        const std::vector<uint8_t> bytes = ReadFileBytes(data);
        EXPECT_EQ(bytes.size(), 18u + 108u);
        EXPECT_EQ(Hex(Slice(bytes, 18, 8)), "14 00 00 00 14 00 00 00");
        EXPECT_EQ(Hex(Slice(bytes, 18 + 28, 8)), "48 00 00 00 00 00 00 00");  // the rest: 72 free bytes
        EXPECT_EQ(Hex(Slice(ReadFileBytes(freeTable), 13, 13)), "4e 00 00 2e 00 00 00 00 48 00 00 00 00");
        EXPECT_EQ(store->GetFreeBlockCount(), 1u);
    }
    // Closing keeps a data file with blocks and the free table with its records.
    EXPECT_TRUE(FileExists(data));
    EXPECT_TRUE(FileExists(freeTable));
}

TEST(MemoStore, ColumnRewritesKeepOrMoveTheirBlock)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
    table.Append();
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e ff ff ff ff");
    table.SetString(1, "");  // no block and no text: nothing at all
    EXPECT_FALSE(FileExists(path + ".dat1") && !ReadFileBytes(path + ".dat1").empty());
    table.SetString(1, "hello world");
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 00 00 00 00");
    table.SetString(1, "hi");  // shorter: same block
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 00 00 00 00");
    EXPECT_EQ(table.GetString(1), "hi");
    table.SetString(1, "a text longer than eleven");  // longer: a new block, the old one is free
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 13 00 00 00");
    EXPECT_EQ(table.GetString(1), "a text longer than eleven");
    EXPECT_EQ(Hex(ReadFileBytes(path + ".dat2")), "4e 00 00 00 00 00 00 00 0b 00 00 00 00");
    table.SetString(1, "");  // the block stays, with length 0
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 13 00 00 00");
    EXPECT_EQ(table.GetString(1), "");
    EXPECT_EQ(Hex(Slice(ReadFileBytes(path + ".dat1"), 0x13, 8)), "19 00 00 00 00 00 00 00");
}

TEST(MemoStore, PackFreesTheBlocksOfDeletedRecordsAndCompactsTheFreeTable)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
    for (const char* text : {"first", "second", "third"}) {
        table.Append();
        table.SetString(1, text);
    }
    table.SetCurrent(1);
    table.MarkDeleted();
    EXPECT_EQ(table.Pack(), 1);
    EXPECT_EQ(table.GetRecordCount(), 2);
    table.SetCurrent(1);
    EXPECT_EQ(table.GetString(1), "third");
    EXPECT_EQ(ReadFileBytes(path + ".dat2").size(), 13u);  // "second"'s block is free
    table.Append();
    table.SetString(1, "sec");  // takes it whole: the free record is handed out
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 00 00 00 00 4e 1b 00 00 00 4e 0d 00 00 00");
    EXPECT_EQ(ReadFileBytes(path + ".dat2")[0], 'Y');
    table.Pack();  // nothing to remove from the table, but the free table drops its spent record
    EXPECT_TRUE(ReadFileBytes(path + ".dat2").empty());
}

TEST(MemoStore, EmptiedTableLeavesEmptyFilesThatCloseDeletes)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
        table.Append();
        table.SetString(1, "some text");
        table.SetString(1, "some longer text");
        table.RemoveAll();
        EXPECT_TRUE(ReadFileBytes(path + ".dat1").empty());
        EXPECT_TRUE(ReadFileBytes(path + ".dat2").empty());
        EXPECT_TRUE(FileExists(path + ".dat1"));
    }
    for (const char* name : {"", ".ver", ".dat1", ".dat2", ".dat2.ver"})
        EXPECT_FALSE(FileExists(path + name)) << name;
}

TEST(MemoStore, StoreThatCannotBeOpenedReadsEmptyAndRefusesWrites)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    WriteFileBytes(path, FromHex("4e 00 00 00 00"));
    WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
    std::filesystem::create_directory(path + ".dat1");  // cannot be opened as a file
    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
    EXPECT_EQ(table.GetString(1), "");
    EXPECT_TRUE(table.IsInvalid());
    try {
        table.SetString(1, "text");
        FAIL() << "write accepted";
    } catch (const CVekException& e) {
        EXPECT_EQ(e.GetMessage(), "Error opening file \"" + path + ".dat1\"");
    }
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 00 00 00 00");
}

}  // namespace
