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

// [deleted, 50-byte memo at 0], [live, 4-byte memo at 58], [deleted, 60-byte memo at 70]:
// pack frees the runs from the end, so the 60-byte block is listed first and a 45-byte
// memo is cut from its front (a rest of 7 bytes stays free) instead of taking the other.
TEST(MemoStore, PackFreesRunsFromTheEndSoLaterMemosGoWhereTheFreeListSays)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
    for (const std::string& text : {std::string(50, 'a'), std::string("kept"), std::string(60, 'c')}) {
        table.Append();
        table.SetString(1, text);
    }
    for (int record : {0, 2}) {
        table.SetCurrent(record);
        table.MarkDeleted();
    }
    EXPECT_EQ(table.Pack(), 2);
    EXPECT_EQ(Hex(ReadFileBytes(path + ".dat2")), "4e 00 00 46 00 00 00 00 3c 00 00 00 00 "
                                                  "4e 00 00 00 00 00 00 00 32 00 00 00 00");
    table.Append();
    table.SetString(1, std::string(45, 'n'));
    EXPECT_EQ(Hex(ReadFileBytes(path)), "4e 3a 00 00 00 4e 46 00 00 00");
    EXPECT_EQ(Hex(Slice(ReadFileBytes(path + ".dat1"), 70, 8)), "2d 00 00 00 2d 00 00 00");
    EXPECT_EQ(Hex(Slice(ReadFileBytes(path + ".dat1"), 70 + 53, 8)), "07 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(ReadFileBytes(path + ".dat2")), "4e 00 00 7b 00 00 00 00 07 00 00 00 00 "
                                                  "4e 00 00 00 00 00 00 00 32 00 00 00 00");
    table.SetCurrent(0);
    EXPECT_EQ(table.GetString(1), "kept");
}

// Three records whose memos are "first memo" (at 0), "second memo" (at 18) and a longer
// last one (at 37, 30 bytes, ending at 75); ".dat1" is then cut short inside the last
// block. The cut block is never taken as one: it reads as "" (flagging the table), a
// write to it goes to a new block, and nothing new is placed inside its range, so every
// other record's memo reads back unchanged.
TEST(MemoStore, MemoFileCutInsideItsLastBlockCostsNoOtherRecordItsMemo)
{
    const std::string lastText = "the last memo, thirty bytes ..";
    struct Case {
        const char* name;
        int64_t cutTo;
        bool appendFirst;  // a new record's memo is written before the cut one is rewritten
        int newBlockFrom;  // where the range claimed by the cut block ends, as far as it is known
    };
    const Case cases[] = {
        {"cut inside the text, append then rewrite", 60, true, 75},
        {"cut inside the text, rewrite then append", 60, false, 75},
        {"cut inside the header", 39, false, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "T.CST";
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
            for (const std::string& text : {std::string("first memo"), std::string("second memo"), lastText}) {
                table.Append();
                table.SetString(1, text);
            }
        }
        ASSERT_EQ(ReadFileBytes(path + ".dat1").size(), 75u);
        ASSERT_EQ(::truncate((path + ".dat1").c_str(), c.cutTo), 0);

        CSTable table;
        ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
        table.SetCurrent(2);
        EXPECT_EQ(table.GetString(1), "");
        EXPECT_TRUE(table.IsInvalid());
        auto append = [&] {
            table.Append();
            table.SetString(1, "the new record's memo");
        };
        if (c.appendFirst)
            append();
        table.SetCurrent(2);
        table.SetString(1, "rewritten");
        if (!c.appendFirst)
            append();

        const std::vector<std::string> expected = {"first memo", "second memo", "rewritten", "the new record's memo"};
        ASSERT_EQ(table.GetRecordCount(), 4);
        for (int record = 0; record < 4; ++record) {
            table.SetCurrent(record);
            EXPECT_EQ(table.GetString(1), expected[static_cast<size_t>(record)]) << record;
        }
        // The new record's block starts past the range that the cut block claims.
        const std::vector<uint8_t> records = ReadFileBytes(path);
        EXPECT_GE(records[3 * 5 + 1], c.newBlockFrom) << Hex(records);
    }
}

// The three records of the test above, "first memo" at 0 (ending at 18), "second memo"
// at 18 (ending at 37) and the last memo at 37 (ending at 75), with ".dat1" then cut to
// cutTo bytes.
void WriteThreeMemosAndCut(const std::string& path, int64_t cutTo)
{
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
        for (const char* text : {"first memo", "second memo", "the last memo, thirty bytes .."}) {
            table.Append();
            table.SetString(1, text);
        }
    }
    ASSERT_EQ(ReadFileBytes(path + ".dat1").size(), 75u);
    ASSERT_EQ(::truncate((path + ".dat1").c_str(), cutTo), 0);
}

// After the cut, a memo written for another record grows the data file past the cut
// blocks, whose missing bytes would then read as zeros of a whole block. A cut block
// keeps reading as damaged (the empty text, the table flagged), also after a reopen,
// until its own record writes it again; the other records keep their memos throughout.
TEST(MemoStore, BlockCutShortStaysDamagedAfterTheFileGrowsPastIt)
{
    struct Case {
        const char* name;
        int64_t cutTo;
        int firstDamaged;  // the records from here to the third are cut
    };
    const Case cases[] = {
        {"cut inside the last text", 60, 2},
        {"cut inside the last header", 39, 2},
        {"cut inside the second text, the last block wholly gone", 30, 1},
    };
    const std::vector<std::string> kept = {"first memo", "second memo", "", "the new record's memo"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "T.CST";
        WriteThreeMemosAndCut(path, c.cutTo);
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
            table.Append();
            table.SetString(1, kept[3]);
        }
        ASSERT_GT(ReadFileBytes(path + ".dat1").size(), 37u + 8);  // past the last block's header

        auto expectMemos = [&](const std::vector<std::string>& expected, int firstDamaged) {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
            ASSERT_EQ(table.GetRecordCount(), 4);
            for (int record : {0, 1, 2, 3}) {
                if (record >= firstDamaged && record < 3)
                    continue;
                table.SetCurrent(record);
                EXPECT_EQ(table.GetString(1), expected[static_cast<size_t>(record)]) << record;
            }
            EXPECT_FALSE(table.IsInvalid());
            for (int record = firstDamaged; record < 3; ++record) {
                CSTable alone;
                ASSERT_TRUE(alone.Open(path, kMemoSchema, false, true));
                alone.SetCurrent(record);
                EXPECT_EQ(alone.GetString(1), "") << record;
                EXPECT_TRUE(alone.IsInvalid()) << record;
            }
        };
        expectMemos(kept, c.firstDamaged);
        expectMemos(kept, c.firstDamaged);  // the mark is in the file, not in a process

        std::vector<std::string> rewritten = kept;
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
            for (int record = c.firstDamaged; record < 3; ++record) {
                rewritten[static_cast<size_t>(record)] = "rewritten " + std::to_string(record);
                table.SetCurrent(record);
                table.SetString(1, rewritten[static_cast<size_t>(record)]);
            }
        }
        expectMemos(rewritten, 3);
    }
}

// The cut block's own record writes it again before anything else is written: after a
// reopen every record reads its memo and nothing is flagged.
TEST(MemoStore, CutBlockRewrittenByItsRecordAloneReadsBackAfterAReopen)
{
    for (int64_t cutTo : {60, 39}) {
        SCOPED_TRACE(cutTo);
        CTestFolder folder;
        const std::string path = folder / "T.CST";
        WriteThreeMemosAndCut(path, cutTo);
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
            table.SetCurrent(2);
            table.SetString(1, "rewritten");
        }
        CSTable table;
        ASSERT_TRUE(table.Open(path, kMemoSchema, false, true));
        ASSERT_EQ(table.GetRecordCount(), 3);
        const std::vector<std::string> expected = {"first memo", "second memo", "rewritten"};
        for (int record : {0, 1, 2}) {
            table.SetCurrent(record);
            EXPECT_EQ(table.GetString(1), expected[static_cast<size_t>(record)]) << record;
        }
        EXPECT_FALSE(table.IsInvalid());
    }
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
