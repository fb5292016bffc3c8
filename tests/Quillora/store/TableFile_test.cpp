// Table files byte for byte: creation, text and counter columns, append, pack, remove,
// version handling and the upgrade of an older layout.
#include "Quillora/store/TableFile.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/StoreServices.h"
#include "StoreTestSupport.h"
#include "UpgradeExpectations.h"
#include "UpgradeFixtures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Record: status, text(30) = 31 bytes, counter = 4 bytes: 36 bytes.
const CSTableColumnDef kTextAndCounter[] = {
    {kColumnText, 30, 512, ""},
    {kColumnCounter, 4, 512, ""},
    {0, 0, 0, nullptr},
};

std::vector<uint8_t> TextAndCounterRecord(char status, const std::string& text, uint32_t counter)
{
    std::vector<uint8_t> record(36, 0);
    record[0] = static_cast<uint8_t>(status);
    for (size_t i = 0; i < text.size() && i < 30; ++i)
        record[1 + i] = static_cast<uint8_t>(text[i]);
    for (int i = 0; i < 4; ++i)
        record[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(counter >> (8 * i));
    return record;
}

constexpr const char* kPackerVariable = "QUILLORA_STORE_TEST_PACK_TABLE";

// This test program run again as the other process of the pack test: it packs the
// kTextAndCounter table named by the variable and leaves at once (0: one record went).
const bool kPackerRan = [] {
    const char* path = std::getenv(kPackerVariable);
    if (path == nullptr)
        return false;
    int code = 3;
    try {
        CSTable table;
        if (table.Open(path, kTextAndCounter, false, false))
            code = table.Pack() == 1 ? 0 : 4;
    } catch (...) {
        code = 5;
    }
    std::_Exit(code);
}();

// Runs the packer process on the table and waits for it; its exit code.
int PackInAnotherProcess(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(kPackerVariable, path.c_str(), 1);
        ::execl("/proc/self/exe", "table-packer", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(TableFile, CreatedEmptyTableHasVersionFileAndLeavesNothingWhenClosedEmpty)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
        EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 20 00 00");
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(table.GetRecordCount(), 0);
        EXPECT_EQ(table.GetRecordSize(), 36);
        table.Close();
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".ver"));

    CSTable missing;
    EXPECT_FALSE(missing.Open(folder / "NONE.CST", kTextAndCounter, false, false));
    EXPECT_EQ(GetLastPlatformError(), Platform::kErrorFileNotFound);
}

TEST(TableFile, TextColumnsKeepSizePlusZeroAndLeaveTheRestOfTheField)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    EXPECT_EQ(table.Append(), 0);
    table.SetString(1, "abc");
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(TextAndCounterRecord('N', "abc", 1)));
    EXPECT_EQ(table.GetString(1), "abc");

    const std::string forty = "0123456789012345678901234567890123456789";
    table.SetString(1, forty);
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(TextAndCounterRecord('N', forty.substr(0, 30), 1)));
    EXPECT_EQ(table.GetString(1), forty.substr(0, 30));

    // A shorter text writes its bytes and one zero; the old bytes behind it stay.
    table.SetString(1, "xy");
    std::vector<uint8_t> expected = TextAndCounterRecord('N', forty.substr(0, 30), 1);
    expected[1] = 'x';
    expected[2] = 'y';
    expected[3] = 0;
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(expected));
    EXPECT_EQ(table.GetString(1), "xy");
}

// A new record held in memory is read and written there and reaches the file whole, in
// the bytes that an append and its column writes leave.
TEST(TableFile, NewRecordHeldInMemoryReachesTheFileAsAppendAndWritesWould)
{
    CTestFolder folder;
    CSTable byColumns;
    ASSERT_TRUE(byColumns.Open(folder / "C.CST", kTextAndCounter, false, true));
    byColumns.Append();
    byColumns.SetString(1, "first");
    byColumns.Append();
    byColumns.SetString(1, "second");

    const std::string path = folder / "H.CST";
    CSTable held;
    ASSERT_TRUE(held.Open(path, kTextAndCounter, false, true));
    held.Append();
    held.SetString(1, "first");
    EXPECT_EQ(held.BeginNewRecord(), 1);
    held.SetString(1, "second");
    EXPECT_EQ(held.GetString(1), "second");
    EXPECT_EQ(held.GetRecordCount(), 2);
    EXPECT_FALSE(held.IsDeleted());
    EXPECT_EQ(ReadFileBytes(path).size(), 36u);  // the file waits for the end
    held.EndNewRecord();
    EXPECT_FALSE(held.HoldsNewRecord());
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(ReadFileBytes(folder / "C.CST")));

    // One that is closed before its end never reaches the file.
    held.BeginNewRecord();
    held.Close();
    EXPECT_EQ(ReadFileBytes(path).size(), 72u);
}

// A part of any record read straight from the file: the current record stays, a new
// record held in memory answers from there, and nothing outside the file's records is read.
TEST(TableFile, RecordBytesReadAloneLeaveTheCurrentRecordAndStayInsideTheRecords)
{
    CTestFolder folder;
    CSTable table;
    ASSERT_TRUE(table.Open(folder / "R.CST", kTextAndCounter, false, true));
    table.Append();
    table.SetString(1, "first");
    table.Append();
    table.SetString(1, "second");
    table.BeginNewRecord();
    table.SetString(1, "held");
    table.SetCurrent(0);
    struct Case {
        int record, offset;
        size_t size;
        const char* bytes;  // nullptr: refused
    };
    const Case cases[] = {
        {0, 1, 5, "first"},  {1, 1, 6, "second"}, {2, 1, 4, "held"}, {1, 0, 1, "N"},
        {1, 30, 7, nullptr},  // past the record's end
        {3, 1, 1, nullptr},   // no such record
        {-1, 1, 1, nullptr},  {0, -1, 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        const bool read = table.ReadRecordBytes(c.record, c.offset, bytes.data(), c.size);
        EXPECT_EQ(read, c.bytes != nullptr) << c.record << "/" << c.offset;
        if (read) {
            EXPECT_EQ(bytes, c.bytes) << c.record << "/" << c.offset;
        }
    }
    EXPECT_EQ(table.GetCurrent(), 0);
    EXPECT_EQ(table.GetString(1), "first");
    table.EndNewRecord();
}

// A record read whole is served from memory only while no object of the process has
// written to the file since, replaced or shortened it.
TEST(TableFile, RecordReadWholeSeesEveryWriteOfAnyObjectOnTheFile)
{
    CTestFolder folder;
    const std::string path = folder / "R.CST";
    CSTable reader;
    CSTable writer;
    ASSERT_TRUE(reader.Open(path, kTextAndCounter, false, true));
    ASSERT_TRUE(writer.Open(path, kTextAndCounter, false, true));
    for (const char* text : {"a", "b", "c"}) {
        writer.Append();
        writer.SetString(1, text);
    }
    reader.SetCurrent(1);
    EXPECT_EQ(reader.GetString(1), "b");
    writer.SetCurrent(1);
    writer.SetString(1, "changed");
    EXPECT_EQ(reader.GetString(1), "changed");
    writer.MarkDeleted();
    EXPECT_TRUE(reader.IsDeleted());
    reader.SetString(1, "own");
    EXPECT_EQ(reader.GetString(1), "own");
    EXPECT_EQ(writer.GetString(1), "own");

    // Packed away by the other object: record 1 is now "c".
    EXPECT_EQ(writer.Pack(), 1);
    EXPECT_EQ(reader.GetString(1), "c");
    EXPECT_FALSE(reader.IsDeleted());
}

TEST(TableFile, CounterColumnsConvertTextWithAtoiAndReadUnsigned)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    table.Append();
    table.SetString(2, "12ab");
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(TextAndCounterRecord('N', "", 12)));
    EXPECT_EQ(table.GetString(2), "12");
    table.SetString(2, "-1");
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(TextAndCounterRecord('N', "", 0xFFFFFFFFu)));
    EXPECT_EQ(table.GetString(2), "4294967295");
    table.SetString(2, "letters");
    EXPECT_EQ(table.GetString(2), "0");
}

TEST(TableFile, AppendContinuesAfterTheHighestCounterOfAllRecords)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    WriteFileBytes(path, Concat({TextAndCounterRecord('N', "a", 5), TextAndCounterRecord('Y', "b", 9)}));
    WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    EXPECT_EQ(table.Append(), 2);
    EXPECT_EQ(table.GetString(2), "10");
    EXPECT_EQ(table.GetString(1), "");
    EXPECT_FALSE(table.IsDeleted());
    EXPECT_EQ(Hex(ReadFileBytes(path)),
              Hex(Concat({TextAndCounterRecord('N', "a", 5), TextAndCounterRecord('Y', "b", 9),
                          TextAndCounterRecord('N', "", 10)})));
}

TEST(TableFile, BinaryColumnsAreNeverText)
{
    const CSTableColumnDef schema[] = {{kColumnBinary, 4, 512, ""}, {0, 0, 0, nullptr}};
    CTestFolder folder;
    CSTable table;
    ASSERT_TRUE(table.Open(folder / "B.CST", schema, false, true));
    table.Append();
    for (bool write : {false, true}) {
        try {
            if (write)
                table.SetString(1, "x");
            else
                table.GetString(1);
            FAIL() << "no internal error";
        } catch (const CVekException& e) {
            EXPECT_NE(e.GetMessage().find(write ? "stable(1125)" : "stable(1130)"), std::string::npos) << e.GetMessage();
        }
    }
}

TEST(TableFile, PackKeepsLiveRecordsInOrderAndRemoveRangeMovesTheTail)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
    WriteFileBytes(path, Concat({TextAndCounterRecord('N', "a", 1), TextAndCounterRecord('Y', "b", 2),
                                 TextAndCounterRecord('Y', "c", 3), TextAndCounterRecord('N', "d", 4),
                                 TextAndCounterRecord('Y', "e", 5)}));
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    EXPECT_EQ(table.Pack(), 3);
    EXPECT_EQ(Hex(ReadFileBytes(path)),
              Hex(Concat({TextAndCounterRecord('N', "a", 1), TextAndCounterRecord('N', "d", 4)})));
    EXPECT_EQ(table.Pack(), 0);

    table.Append();  // counter 6: the highest value ever stored was 5
    table.SetString(1, "f");
    table.SetCurrent(1);
    table.RemoveRange(1);
    EXPECT_EQ(Hex(ReadFileBytes(path)),
              Hex(Concat({TextAndCounterRecord('N', "a", 1), TextAndCounterRecord('N', "f", 6)})));
    table.SetCurrent(1);
    table.RemoveRange(1);  // the last record: only the length changes
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(TextAndCounterRecord('N', "a", 1)));
}

void WriteOldTable(const std::string& path)
{
    WriteFileBytes(path, Concat({OldLayoutRecord('N', "alpha", 7, 0), OldLayoutRecord('Y', "beta", 8, -1),
                                 OldLayoutRecord('N', "gamma", 9, -1)}));
    WriteFileBytes(path + ".ver", FromHex("00 07 00 00"));
    WriteFileBytes(path + ".dat1", FromHex("05 00 00 00 05 00 00 00 68 65 6c 6c 6f"));  // "hello"
}

TEST(TableFile, UpgradeCopiesEveryOldColumnIntoItsOwnSchemaColumn)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteOldTable(path);
    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
    EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
    EXPECT_EQ(table.GetRecordSize(), 26);
    EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 20 00 00");
    EXPECT_EQ(table.GetRecordCount(), 3);
    // Record 0 byte for byte: text(11), the new column's default (6), counter, memo offset.
    const std::vector<uint8_t> upgraded = ReadFileBytes(path);
    ASSERT_EQ(upgraded.size(), 3u * 26);
    EXPECT_EQ(Hex(std::vector<uint8_t>(upgraded.begin(), upgraded.begin() + 26)),
              "4e 61 6c 70 68 61 00 00 00 00 00 00 6e 65 77 00 00 00 07 00 00 00 00 00 00 00");
    table.SetCurrent(0);
    EXPECT_EQ(table.GetString(4), "hello");
    table.SetCurrent(1);
    EXPECT_TRUE(table.IsDeleted());
    table.SetCurrent(2);
    EXPECT_EQ(table.GetString(1), "gamma");
    EXPECT_EQ(table.GetString(2), "new");
    EXPECT_EQ(table.GetString(3), "9");
    EXPECT_EQ(table.GetString(4), "");
    table.Append();
    EXPECT_EQ(table.GetString(3), "10");
    for (const char* leftover : {".new", ".new.ver", ".new.dat1", ".new.dat2", ".upgrade"})
        EXPECT_FALSE(FileExists(path + leftover)) << leftover;
}

TEST(TableFile, ReadOnlyOpenOfAnOlderFileKeepsItsLayoutAndReadsMissingColumnsAsDefaults)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteOldTable(path);
    const std::vector<uint8_t> before = ReadFileBytes(path);
    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, true, false));
    EXPECT_EQ(table.GetVersion(), 0x700u);
    EXPECT_EQ(table.GetRecordSize(), 20);
    table.SetCurrent(2);
    EXPECT_EQ(table.GetString(1), "gamma");
    EXPECT_EQ(table.GetString(2), "new");
    EXPECT_EQ(table.GetString(3), "9");
    table.SetString(2, "ignored");  // not in this file's records: nothing is written
    table.Close();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 07 00 00");
}

TEST(TableFile, FileWithoutVersionIsVersion512AndEmptyUpgradeTakesTheNewLayout)
{
    CTestFolder folder;
    const std::string path = folder / "V.CST";
    // One record of the 512 layout: status, text(11), counter.
    WriteFileBytes(path, FromHex("4e 6f 6c 64 00 00 00 00 00 00 00 00 03 00 00 00"));
    {
        CSTable readOnly;
        ASSERT_TRUE(readOnly.Open(path, kUpgradeSchema, true, false));
        EXPECT_EQ(readOnly.GetVersion(), kTableVersionNoFile);
        EXPECT_EQ(readOnly.GetRecordSize(), 16);
        EXPECT_EQ(readOnly.GetString(1), "old");
    }
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, false));
        EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 20 00 00");
        EXPECT_EQ(table.GetRecordSize(), 26);
        EXPECT_EQ(table.GetString(1), "old");
        EXPECT_EQ(table.GetString(3), "3");
    }
    // An old file without records is only given the new version and layout.
    const std::string empty = folder / "E.CST";
    WriteFileBytes(empty, {});
    WriteFileBytes(empty + ".ver", FromHex("00 07 00 00"));
    CSTable table;
    ASSERT_TRUE(table.Open(empty, kUpgradeSchema, false, false));
    EXPECT_EQ(Hex(ReadFileBytes(empty + ".ver")), "00 20 00 00");
    table.Append();
    EXPECT_EQ(ReadFileBytes(empty).size(), 26u);
}

// A power cut during an append to an older table left part of a third record; the length
// (52) happens to fit two records of the new layout (26 each) as well.
TEST(TableFile, OlderTableWithAPartLastRecordOpensAndLosesOnlyThatPart)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    const std::vector<uint8_t> partThird = FromHex("4e 70 61 72 74 00 00 00 00 00 00 00");
    const std::vector<uint8_t> file =
        Concat({OldLayoutRecord('N', "alpha", 7, -1), OldLayoutRecord('Y', "beta", 8, -1), partThird});
    WriteFileBytes(path, file);
    WriteFileBytes(path + ".ver", FromHex("00 07 00 00"));
    {
        CSTable readOnly;
        ASSERT_TRUE(readOnly.Open(path, kUpgradeSchema, true, false));
        EXPECT_EQ(readOnly.GetRecordCount(), 2);
        EXPECT_EQ(readOnly.GetString(1), "alpha");
    }
    EXPECT_EQ(ReadFileBytes(path), file);  // a read-only open leaves the file alone

    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
    EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
    ASSERT_EQ(table.GetRecordCount(), 2);
    EXPECT_EQ(ReadFileBytes(path).size(), 2u * 26);
    table.SetCurrent(0);
    EXPECT_EQ(table.GetString(1), "alpha");
    EXPECT_EQ(table.GetString(3), "7");
    table.SetCurrent(1);
    EXPECT_TRUE(table.IsDeleted());
}

TEST(TableFile, VersionFileShorterThanFourBytesIsTheEndOfFileError)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    WriteFileBytes(path, TextAndCounterRecord('N', "a", 1));
    WriteFileBytes(path + ".ver", FromHex("00 20"));
    CSTable table;
    try {
        table.Open(path, kTextAndCounter, false, true);
        FAIL() << "opened";
    } catch (const CVekException& e) {
        EXPECT_NE(e.GetMessage().find("stable(892)"), std::string::npos) << e.GetMessage();
        EXPECT_EQ(e.GetCode(), Platform::kErrorHandleEof);
    }
}

// What a test row holds in a column of a schema: a text of its own in every text and
// memo column (cut to the column's size), of the kind the program writes where the schema
// marks one, nothing written in any other.
std::string RowValue(const CSTableColumnDef& column, int number, int row)
{
    if (column.valueKind == ColumnValueKind::Flag)
        return (number + row) % 2 == 0 ? "0" : "1";
    if (column.valueKind == ColumnValueKind::Decimal)
        return std::to_string(number * 1000 + row).substr(0, static_cast<size_t>(column.size));
    const std::string value = "c" + std::to_string(number) + " row " + std::to_string(row);
    if (column.type == kColumnMemo)
        return "memo of " + value;
    return value.substr(0, static_cast<size_t>(column.size));
}

constexpr int kAllColumns = 1000;

// How the row after the whole ones was left by a power cut during its append.
struct TornRow {
    int bytes = 0;       // how much of it is in the file (0: none)
    bool zeros = false;  // none of its bytes reached the disk: the file was only lengthened
};

// A table of the schema (current layout) with `rows` rows whose first `columns` columns
// are written, and the torn row after them.
void WriteTable(const std::string& path, const CSTableColumnDef* schema, int rows, TornRow torn, int columns)
{
    CSTable table;
    ASSERT_TRUE(table.Open(path, schema, false, true));
    const int written = rows + (torn.bytes > 0 && !torn.zeros ? 1 : 0);
    for (int row = 0; row < written; ++row) {
        table.Append();
        for (int i = 0; schema[i].size != 0 && i < columns; ++i)
            if (schema[i].type == kColumnText || schema[i].type == kColumnMemo)
                table.SetString(i + 1, RowValue(schema[i], i + 1, row));
    }
    if (torn.bytes > 0)
        std::filesystem::resize_file(path, static_cast<uintmax_t>(rows * table.GetRecordSize() + torn.bytes));
}

// The rows that WriteTable wrote (their counters numbered from 1); `numbers` maps the
// columns of `schema` to those of the table (none: the same).
void ExpectRows(CSTable& table, const CSTableColumnDef* schema, int rows, int columns,
                const std::vector<int>& numbers = {})
{
    ASSERT_EQ(table.GetRecordCount(), rows);
    for (int row = 0; row < rows; ++row) {
        table.SetCurrent(row);
        for (int i = 0; schema[i].size != 0 && i < columns; ++i) {
            const int number = numbers.empty() ? i + 1 : numbers[static_cast<size_t>(i)];
            std::string expected;
            if (schema[i].type == kColumnText || schema[i].type == kColumnMemo)
                expected = RowValue(schema[i], i + 1, row);
            else if (schema[i].type == kColumnCounter)
                expected = std::to_string(row + 1);
            else
                continue;
            EXPECT_EQ(table.GetString(number), expected) << "row " << row << " column " << number;
        }
    }
    EXPECT_FALSE(table.IsInvalid());
}

// A table of the current layout whose version file went missing or names an older
// version (or one that lays out no column) would be read in that layout: a writable open
// would cut it and upgrade its rows into a sound-looking table of garbage. Every open
// reports the table as damaged instead and leaves all of its files as they were; with its
// version file back it reads as it was written. Some of the lengths are also whole
// numbers of the older records; a torn row (the start of an append that a power cut
// stopped) makes the length fit no layout at all.
TEST(TableFile, CurrentTableUnderAMissingOrOlderVersionFileIsReportedDamagedAndLeftAlone)
{
    struct Case {
        const char* name;
        const CSTableColumnDef* schema;
        std::optional<std::string> version;  // none: the version file is removed
        int rows;
        TornRow torn;
    };
    const Case cases[] = {
        {"no version file, 5 rows", kUpgradeSchema, std::nullopt, 5, {}},
        {"no version file, 8 rows (13 of version 512)", kUpgradeSchema, std::nullopt, 8, {}},
        {"version 0x700, 10 rows (13 of version 0x700)", kUpgradeSchema, "00 07 00 00", 10, {}},
        {"version 0, 3 rows", kUpgradeSchema, "00 00 00 00", 3, {}},
        {"version 0x100, 1 row and a torn one", kUpgradeSchema, "00 01 00 00", 1, {12}},
        {"autoresponders, no version file, 1 row and a torn one", CMailingList::GetColumns(), std::nullopt, 1, {300}},
        {"autoresponders, version 0x600, 1 row and a torn one", CMailingList::GetColumns(), "00 06 00 00", 1, {300}},
        {"autoresponders, version 0x1000, 3 rows and a torn one", CMailingList::GetColumns(), "00 10 00 00", 3,
         {4000}},
        {"prospects, no version file, 1 row and a torn one", CMember::GetColumns(), std::nullopt, 1, {300}},
        {"prospects, no version file, 1 row and a torn one of zeros", CMember::GetColumns(), std::nullopt, 1,
         {300, true}},
        {"prospects, version 0x1000, 1 row and a torn one", CMember::GetColumns(), "00 10 00 00", 1, {300}},
        {"prospects, version 0x1FFF, 2 rows and a torn one", CMember::GetColumns(), "ff 1f 00 00", 2, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "1.MBR";
        WriteTable(path, c.schema, c.rows, c.torn, kAllColumns);
        if (c.version)
            WriteFileBytes(path + ".ver", FromHex(*c.version));
        else
            std::filesystem::remove(path + ".ver");
        const auto before = FolderBytes(folder.Path());

        for (bool readOnly : {false, true}) {
            CSTable table;
            try {
                EXPECT_FALSE(table.Open(path, c.schema, readOnly, true)) << "read-only " << readOnly;
                EXPECT_EQ(GetLastPlatformError(), Platform::kErrorFileCorrupt) << "read-only " << readOnly;
            } catch (const CVekException& e) {
                ADD_FAILURE() << "read-only " << readOnly << ": " << e.GetMessage();
            }
            EXPECT_FALSE(table.IsOpen());
        }
        EXPECT_TRUE(FolderBytes(folder.Path()) == before);

        WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
        CSTable table;
        ASSERT_TRUE(table.Open(path, c.schema, true, false));
        ExpectRows(table, c.schema, c.rows, kAllColumns);
    }
}

// The refusal above must not take in real older tables: a file of the older layout, with
// or without a torn last row, is still upgraded with every value in its own column. Rows
// with only their first column written end in long runs of zeros.
TEST(TableFile, OlderTablesOfTheRealSchemasAreUpgraded)
{
    struct Case {
        const char* name;
        const CSTableColumnDef* schema;
        uint32_t version;  // 512: without a version file
        int rows;
        TornRow torn;
        int columns;  // written in each row
    };
    const Case cases[] = {
        {"autoresponders, no version file, 1 row", CMailingList::GetColumns(), 0x200, 1, {}, kAllColumns},
        {"autoresponders, no version file, 2 rows", CMailingList::GetColumns(), 0x200, 2, {}, kAllColumns},
        {"autoresponders, version 0x600, 3 rows and a torn one", CMailingList::GetColumns(), 0x600, 3, {300},
         kAllColumns},
        {"prospects, no version file, 1 row", CMember::GetColumns(), 0x200, 1, {}, kAllColumns},
        {"prospects, no version file, 2 rows", CMember::GetColumns(), 0x200, 2, {}, kAllColumns},
        {"prospects, no version file, 2 rows of one column", CMember::GetColumns(), 0x200, 2, {}, 1},
        {"prospects, no version file, 3 rows and a torn one", CMember::GetColumns(), 0x200, 3, {300}, kAllColumns},
        {"prospects, version 0x400, 2 rows", CMember::GetColumns(), 0x400, 2, {}, kAllColumns},
        {"prospects, version 0x1000, 2 rows and a torn one", CMember::GetColumns(), 0x1000, 2, {300}, kAllColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "1.MBR";
        std::vector<int> numbers;
        const std::vector<CSTableColumnDef> older = LayoutOfVersion(c.schema, c.version, &numbers);
        WriteTable(path, older.data(), c.rows, c.torn, c.columns);
        SetVersionFile(path, c.version == kTableVersionNoFile ? std::nullopt : std::optional<uint32_t>(c.version));

        CSTable table;
        ASSERT_TRUE(table.Open(path, c.schema, false, false));
        EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
        ExpectRows(table, older.data(), c.rows, c.columns, numbers);
        // A column the older layout lacked has its default text.
        for (int i = 0; c.schema[i].size != 0; ++i) {
            if (c.schema[i].minimumVersion > static_cast<int32_t>(c.version) && c.schema[i].type == kColumnText) {
                EXPECT_EQ(table.GetString(i + 1), c.schema[i].defaultText) << "column " << i + 1;
                break;
            }
        }
    }
}

// The highest number was handed out to a row that is deleted: the upgrade keeps it.
TEST(TableFile, UpgradeKeepsTheNumbersOfDeletedRows)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteFileBytes(path, Concat({OldLayoutRecord('N', "alpha", 5, -1), OldLayoutRecord('Y', "beta", 9, -1),
                                 OldLayoutRecord('N', "gamma", 6, -1)}));
    WriteFileBytes(path + ".ver", FromHex("00 07 00 00"));
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
        ASSERT_EQ(table.GetVersion(), kTableVersionCurrent);
        table.SetCurrent(2);
        EXPECT_EQ(table.GetString(3), "6");
        table.Append();
        EXPECT_EQ(table.GetString(3), "10");
    }
    CSTable reopened;
    ASSERT_TRUE(reopened.Open(path, kUpgradeSchema, false, true));
    reopened.Append();
    EXPECT_EQ(reopened.GetString(3), "11");
}

TEST(TableFile, ShortReadGivesEmptyValuesAndFlagsTheTable)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    table.Append();
    table.SetString(1, "alpha");
    table.Append();
    table.SetString(1, "beta");
    ASSERT_EQ(::truncate(path.c_str(), 36 + 5), 0);
    table.SetCurrent(0);
    EXPECT_EQ(table.GetString(1), "alpha");
    EXPECT_FALSE(table.IsInvalid());
    table.SetCurrent(1);
    EXPECT_EQ(table.GetString(1), "");  // never the bytes of the column read before
    EXPECT_EQ(table.GetString(2), "0");
    EXPECT_TRUE(table.IsInvalid());
}

}  // namespace

namespace {

TEST(TableFile, WritableOpenWhileAnOlderLayoutIsReadElsewhereIsUpgradedOnlyOnceAlone)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteOldTableWithShiftedMemos(path);
    {
        CSTable reader;
        ASSERT_TRUE(reader.Open(path, kUpgradeSchema, true, false));
        CSTable writer;
        ASSERT_TRUE(writer.Open(path, kUpgradeSchema, false, true));
        // Upgraded under the reader, the writer would read the new offsets through the
        // old ".dat1" that the reader's memo store still holds.
        writer.SetCurrent(0);
        EXPECT_EQ(writer.GetString(4), "hello");
        writer.SetString(1, "changed");
        reader.SetCurrent(0);
        EXPECT_EQ(reader.GetString(1), "changed");
        EXPECT_EQ(reader.GetString(4), "hello");
        reader.SetCurrent(2);
        EXPECT_EQ(reader.GetString(1), "gamma");
    }
    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
    EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
    table.SetCurrent(0);
    EXPECT_EQ(table.GetString(1), "changed");
    EXPECT_EQ(table.GetString(2), "new");
    EXPECT_EQ(table.GetString(4), "hello");
    table.SetCurrent(1);
    EXPECT_TRUE(table.IsDeleted());
    table.SetCurrent(2);
    EXPECT_EQ(table.GetString(3), "9");
    EXPECT_EQ(table.GetString(4), "world");
}

// Without its memo store every memo would read as the empty text; an upgrade then would
// commit a copy with no memos in the old store's place.
TEST(TableFile, UpgradeWaitsWhileTheMemoStoreCannotBeOpened)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteOldTableWithShiftedMemos(path);
    std::filesystem::create_directory(path + ".dat2");  // the free table cannot be opened
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
        EXPECT_EQ(table.GetVersion(), 0x700u);
    }
    std::filesystem::remove(path + ".dat2");
    CSTable table;
    ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
    ExpectUpgradedRecords(table);
}

// The memo column came with 0x800, so the old records name no memo at all: it is the
// copy's own store that is missing, and the copy would commit without one.
TEST(TableFile, UpgradeWaitsWhileTheCopysMemoStoreCannotBeOpened)
{
    static const CSTableColumnDef kLateMemo[] = {
        {kColumnText, 10, 512, ""},
        {kColumnMemo, 4, 0x800, ""},
        {0, 0, 0, nullptr},
    };
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteFileBytes(path, FromHex("4e 61 6c 70 68 61 00 00 00 00 00 00"));  // "alpha"
    WriteFileBytes(path + ".ver", FromHex("00 07 00 00"));
    std::filesystem::create_directory(path + ".new.dat2");
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kLateMemo, false, true));
        EXPECT_EQ(table.GetVersion(), 0x700u);
        EXPECT_EQ(table.GetString(1), "alpha");
    }
    for (const char* leftover : {".new", ".new.ver", ".new.dat1", ".upgrade"})
        EXPECT_FALSE(FileExists(path + leftover)) << leftover;
    std::filesystem::remove(path + ".new.dat2");
    CSTable table;
    ASSERT_TRUE(table.Open(path, kLateMemo, false, true));
    EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
    EXPECT_EQ(table.GetString(1), "alpha");
    EXPECT_EQ(table.GetString(2), "");
    EXPECT_FALSE(table.IsInvalid());
}

// The copy file whose bytes cannot be flushed, made so once the copy is built.
std::string g_unsyncableAtBuilt;

void MakeUnsyncableAtBuilt(const char* step)
{
    if (std::string(step) != "upgrade-built" || g_unsyncableAtBuilt.empty())
        return;
    // A device that takes no flush: fsync of it fails with EINVAL.
    std::filesystem::remove(g_unsyncableAtBuilt);
    std::filesystem::create_symlink("/dev/null", g_unsyncableAtBuilt);
}

// A commit whose copy may not be on the disk would, after a power cut, put part-written
// files in the old ones' place: it stops before the marker and the old table stands.
TEST(TableFile, UpgradeWhoseCopyCannotBeFlushedKeepsTheOldLayout)
{
    for (const char* unsyncable : {".new", ".new.dat1"}) {
        SCOPED_TRACE(unsyncable);
        CTestFolder folder;
        const std::string path = folder / "U.CST";
        WriteOldTableWithShiftedMemos(path);
        const std::vector<uint8_t> records = ReadFileBytes(path);
        const std::vector<uint8_t> memos = ReadFileBytes(path + ".dat1");
        g_unsyncableAtBuilt = path + unsyncable;
        SetStoreFaultHook(&MakeUnsyncableAtBuilt);
        {
            CSTable table;
            const bool opened = table.Open(path, kUpgradeSchema, false, true);
            SetStoreFaultHook(nullptr);
            g_unsyncableAtBuilt.clear();
            ASSERT_TRUE(opened);
            EXPECT_EQ(table.GetVersion(), 0x700u);
            table.SetCurrent(2);
            EXPECT_EQ(table.GetString(1), "gamma");
            EXPECT_EQ(table.GetString(4), "world");
        }
        EXPECT_EQ(ReadFileBytes(path), records);
        EXPECT_EQ(ReadFileBytes(path + ".dat1"), memos);
        EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 07 00 00");
        for (const char* leftover : {".new", ".new.ver", ".new.dat1", ".new.dat2", ".upgrade", ".upgrade.tmp"})
            EXPECT_FALSE(FileExists(path + leftover) || std::filesystem::is_symlink(path + leftover)) << leftover;

        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
        ExpectUpgradedRecords(table);
    }
}

TEST(TableFile, UpgradeMarkerThatCannotBeReadKeepsTheOldFiles)
{
    for (const char* marker : {"", "upgrade to 8", "garbage\n.dat1\n"}) {
        SCOPED_TRACE(std::string("marker \"") + marker + "\"");
        CTestFolder folder;
        const std::string path = folder / "U.CST";
        WriteOldTableWithShiftedMemos(path);
        const std::vector<uint8_t> records = ReadFileBytes(path);
        const std::vector<uint8_t> memos = ReadFileBytes(path + ".dat1");
        // A copy that the marker would have named, and a marker that names nothing whole.
        WriteFileBytes(path + ".new", std::vector<uint8_t>(3 * 26, 'N'));
        WriteFileBytes(path + ".new.dat1", FromHex("05 00 00 00 05 00 00 00 68 65 6c 6c 6f"));
        WriteFileBytes(path + ".upgrade", std::vector<uint8_t>(marker, marker + std::strlen(marker)));
        CSTable table;
        EXPECT_FALSE(table.Open(path, kUpgradeSchema, false, true));
        EXPECT_EQ(ReadFileBytes(path), records);
        EXPECT_EQ(ReadFileBytes(path + ".dat1"), memos);
        EXPECT_EQ(Hex(ReadFileBytes(path + ".ver")), "00 07 00 00");
    }
}

// Stands for a read that fails part-way through the pack's scan: the file ends early.
std::string g_shortenAtPackScan;

void ShortenAtPackScan(const char* step)
{
    if (std::string(step) == "pack-scan" && !g_shortenAtPackScan.empty()) {
        ASSERT_EQ(::truncate(g_shortenAtPackScan.c_str(), 2 * 36), 0);
    }
}

TEST(TableFile, PackWhoseScanEndsShortFailsInsteadOfDroppingTheRest)
{
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
    WriteFileBytes(path, Concat({TextAndCounterRecord('N', "a", 1), TextAndCounterRecord('Y', "b", 2),
                                 TextAndCounterRecord('N', "c", 3), TextAndCounterRecord('N', "d", 4)}));
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    g_shortenAtPackScan = path;
    SetStoreFaultHook(&ShortenAtPackScan);
    EXPECT_THROW(table.Pack(), CVekException);
    SetStoreFaultHook(nullptr);
    g_shortenAtPackScan.clear();
    EXPECT_FALSE(FileExists(path + ".pack"));
    EXPECT_EQ(ReadFileBytes(path).size(), 2u * 36);  // the table itself is not replaced
}

// Another process packs the table while this one has it open: this one's next writes
// reach the packed file under the name, at that file's record numbers, and its other
// objects on the file read that file from then on.
TEST(TableFile, WritesAfterAnotherProcessPackedTheTableReachThePackedFile)
{
    ASSERT_FALSE(kPackerRan);
    CTestFolder folder;
    const std::string path = folder / "T.CST";
    CSTable table;
    ASSERT_TRUE(table.Open(path, kTextAndCounter, false, true));
    for (const char* text : {"a", "b", "c"}) {
        table.Append();
        table.SetString(1, text);
    }
    table.SetCurrent(1);
    table.MarkDeleted();
    CSTable other;
    ASSERT_TRUE(other.Open(path, kTextAndCounter, false, false));
    ASSERT_EQ(other.GetRecordCount(), 3);

    ASSERT_EQ(PackInAnotherProcess(path), 0);
    ASSERT_EQ(ReadFileBytes(path).size(), 2u * 36);

    EXPECT_EQ(table.Append(), 2);
    table.SetString(1, "d");
    table.SetCurrent(0);
    table.SetString(1, "A");
    EXPECT_EQ(other.GetRecordCount(), 3);
    other.SetCurrent(2);
    EXPECT_EQ(other.GetString(1), "d");
    table.Close();
    other.Close();
    EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(Concat({TextAndCounterRecord('N', "A", 1), TextAndCounterRecord('N', "c", 3),
                                                    TextAndCounterRecord('N', "d", 4)})));
}

}  // namespace
