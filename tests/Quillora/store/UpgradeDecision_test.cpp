// Which layout a table file under a missing or older version file holds, and what an
// open does about it: a table of the current layout is never cut or rewritten, whatever a
// power cut left after its rows; a real older table upgrades whatever the program wrote
// into its rows, with its files kept as they were beside it; a reading that puts other
// bytes into a flag or number column fails; a file that still reads soundly both ways goes
// by the one layout that explains its memo store, and is otherwise refused and left alone,
// with a line in the event log that says what to do.
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rules.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TableFile.h"
#include "Quillora/store/TableLayout.h"
#include "StoreTestSupport.h"
#include "UpgradeExpectations.h"
#include "UpgradeFixtures.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The same numbers for a seed on every machine (splitmix64).
class CCaseNumbers {
public:
    explicit CCaseNumbers(uint64_t seed) : m_state(seed) {}
    uint32_t Below(uint32_t bound)
    {
        m_state += 0x9E3779B97F4A7C15ull;
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) % bound);
    }
    std::string Text(size_t length, const std::string& alphabet)
    {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[Below(static_cast<uint32_t>(alphabet.size()))];
        return text;
    }

private:
    uint64_t m_state;
};

const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kPrintable = [] {
    std::string all;
    for (char c = 0x20; c < 0x7f; ++c)
        all += c;
    return all;
}();

// Addresses as people type them, capitals and all.
const char* const kAddresses[] = {"JOHN.SMITH@EXAMPLE.COM", "ANDY@EXAMPLE.NET",   "NANCY.YOUNG@MAIL.EXAMPLE.ORG",
                                  "YVONNE@EXAMPLE.COM",     "Nora.Y@Example.com", "j.doe@example.org"};

std::string RandomAddress(CCaseNumbers& numbers)
{
    if (numbers.Below(2) == 0)
        return kAddresses[numbers.Below(std::size(kAddresses))];
    const std::string& letters = numbers.Below(2) == 0 ? kUpper : kLower;
    return numbers.Text(1 + numbers.Below(20), letters) + "@" + numbers.Text(2 + numbers.Below(10), letters) + ".COM";
}

// What a row holds, by schema column: a value for every text and memo column.
using RowValues = std::map<int, std::string>;

// A row of the columns that the version lays out, as the program writes them: flags "0"
// or "1", numbers in decimal (cut to the width, as SetInt's are), whole-width and empty
// texts now and then, and the address in the first column of the prospects.
RowValues RandomRow(CCaseNumbers& numbers, const CSTableColumnDef* schema, uint32_t version)
{
    RowValues row;
    for (int i = 0; schema[i].size != 0; ++i) {
        const CSTableColumnDef& column = schema[i];
        if (column.minimumVersion > static_cast<int32_t>(version) ||
            (column.type != kColumnText && column.type != kColumnMemo))
            continue;
        std::string value;
        if (schema == CMember::GetColumns() && i == 0)
            value = RandomAddress(numbers);
        else if (i == 0)  // an autoresponder always has a name
            value = numbers.Text(1 + numbers.Below(30), kPrintable);
        else if (column.type == kColumnText && (column.size == 1 || column.valueKind == ColumnValueKind::Flag))
            value = numbers.Below(2) == 0 ? "0" : "1";
        else if (column.valueKind == ColumnValueKind::Decimal)
            value = std::to_string(static_cast<int64_t>(numbers.Below(2000000)) - 1000000)
                        .substr(0, static_cast<size_t>(column.size));
        else if (numbers.Below(5) == 0)
            value = "";
        else if (numbers.Below(5) == 0 && column.type == kColumnText)
            value = numbers.Text(static_cast<size_t>(column.size), kPrintable);
        else
            value = numbers.Text(1 + numbers.Below(static_cast<uint32_t>(std::min(column.size, 60))),
                                 numbers.Below(2) == 0 ? kUpper + " ." : kPrintable);
        row[i + 1] = value;
    }
    return row;
}

// Writes the rows into a new table of the layout (its own columns numbered from 1).
void WriteRows(const std::string& path, const std::vector<CSTableColumnDef>& layout, const std::vector<int>& numbers,
               const std::vector<RowValues>& rows)
{
    CSTable table;
    ASSERT_TRUE(table.Open(path, layout.data(), false, true));
    for (const RowValues& row : rows) {
        table.Append();
        for (size_t i = 0; i < numbers.size(); ++i) {
            auto value = row.find(numbers[i]);
            if (value != row.end())
                table.SetString(static_cast<int>(i) + 1, value->second);
        }
    }
}

// What each row of the table holds in the columns that the given rows fill (a row past
// the last given one: in the columns of that last one).
std::vector<RowValues> ReadRowValues(CSTable& table, const std::vector<RowValues>& like)
{
    std::vector<RowValues> read;
    for (int r = 0; r < table.GetRecordCount(); ++r) {
        table.SetCurrent(r);
        RowValues row;
        for (const auto& column : like.at(std::min(static_cast<size_t>(r), like.size() - 1)))
            row[column.first] = table.GetString(column.first);
        read.push_back(row);
    }
    return read;
}

std::string EventLogText()
{
    const std::vector<uint8_t> bytes = ReadFileBytes(GetEventLogPath());
    return std::string(bytes.begin(), bytes.end());
}

// Opens the table writable and then read-only, expecting both to be refused as damaged.
void ExpectBothOpensRefused(const std::string& path, const CSTableColumnDef* schema)
{
    for (bool readOnly : {false, true}) {
        CSTable table;
        try {
            EXPECT_FALSE(table.Open(path, schema, readOnly, true)) << "read-only " << readOnly;
            EXPECT_EQ(GetLastPlatformError(), Platform::kErrorFileCorrupt) << "read-only " << readOnly;
        } catch (const CException& e) {
            ADD_FAILURE() << "read-only " << readOnly << ": " << e.GetErrorMessage();
        }
    }
}

struct CNamedSchema {
    const char* name;
    const CSTableColumnDef* schema;
    const char* file;
};

const CNamedSchema kRealSchemas[] = {
    {"prospects", CMember::GetColumns(), "1.MBR"},
    {"autoresponders", CMailingList::GetColumns(), "LISTS.CST"},
};

// One row of the current layout, every column written, and after it what a power cut
// left of a second: its status and 299 bytes that are no row's start. The version file
// went missing or names an older version. Nothing may be cut or rewritten: each open is
// refused, every file keeps its bytes, the event log says what to do, and with its version
// file back the table reads as it was written.
TEST(UpgradeDecision, CurrentRowWithATornTailUnderAnOlderVersionIsNeverRewritten)
{
    struct Tail {
        const char* name;
        std::string alphabet;  // empty: any byte
    };
    const Tail tails[] = {{"random bytes", ""}, {"printable", kPrintable}, {"'q'", "q"}};
    const std::optional<uint32_t> versions[] = {std::nullopt, 0x400, 0x1000};
    int untouched = 0;
    int cases = 0;
    uint64_t seed = 1;
    for (const CNamedSchema& named : kRealSchemas) {
        for (const std::optional<uint32_t>& version : versions) {
            for (const Tail& tail : tails) {
                ++cases;
                SCOPED_TRACE(std::string(named.name) + ", version " +
                             (version ? std::to_string(*version) : std::string("file missing")) + ", tail " +
                             tail.name);
                CCaseNumbers numbers(seed++);
                CTestFolder folder;
                const std::string path = folder / named.file;
                std::vector<int> columns;
                const std::vector<CSTableColumnDef> layout =
                    LayoutOfVersion(named.schema, kTableVersionCurrent, &columns);
                const std::vector<RowValues> rows = {RandomRow(numbers, named.schema, kTableVersionCurrent)};
                WriteRows(path, layout, columns, rows);
                std::vector<uint8_t> bytes = ReadFileBytes(path);
                bytes.push_back('N');
                for (int i = 0; i < 299; ++i)
                    bytes.push_back(tail.alphabet.empty()
                                        ? static_cast<uint8_t>(numbers.Below(256))
                                        : static_cast<uint8_t>(numbers.Text(1, tail.alphabet)[0]));
                WriteFileBytes(path, bytes);
                SetVersionFile(path, version);
                const auto before = FolderBytes(folder.Path());

                ExpectBothOpensRefused(path, named.schema);
                const bool same = FolderBytes(folder.Path()) == before;
                EXPECT_TRUE(same);
                untouched += same ? 1 : 0;
                const std::string log = EventLogText();
                const size_t line = log.find("\"" + path + "\"");
                if (line == std::string::npos) {
                    ADD_FAILURE() << "no event-log line names the table";
                } else {
                    const std::string text = log.substr(line, log.find('\n', line) - line);
                    EXPECT_NE(text.find("its records are in the current layout"), std::string::npos) << text;
                    EXPECT_NE(text.find("Restore it from a backup"), std::string::npos) << text;
                }

                SetVersionFile(path, kTableVersionCurrent);
                CSTable table;
                ASSERT_TRUE(table.Open(path, named.schema, true, false));
                EXPECT_EQ(ReadRowValues(table, rows), rows);
                EXPECT_FALSE(table.IsInvalid());
            }
        }
    }
    std::printf("current tables with a torn tail left untouched: %d of %d\n", untouched, cases);
}

enum class Outcome { Upgraded, Refused, Failed };

// Writes a real older table of the schema and version (seeded rows, a power cut's part
// of one more when torn; secondAddress, when given, as the second row's address) and
// opens it for writing: upgraded with every value in its own column, the first column the
// version lacked at its default and the files as they were kept beside it; or refused
// with every file as it was.
Outcome OpenRealOlderTable(const CNamedSchema& named, uint64_t seed, uint32_t version, int rowCount, bool torn,
                           const char* secondAddress)
{
    CCaseNumbers numbers(seed);
    const CSTableColumnDef* schema = named.schema;
    CTestFolder folder;
    const std::string path = folder / named.file;
    std::vector<int> columns;
    const std::vector<CSTableColumnDef> layout = LayoutOfVersion(schema, version, &columns);
    std::vector<RowValues> rows;
    for (int r = 0; r < rowCount + (torn ? 1 : 0); ++r)
        rows.push_back(RandomRow(numbers, schema, version));
    if (secondAddress)
        rows[1][kMemberEmailColumn] = secondAddress;
    WriteRows(path, layout, columns, rows);
    if (torn) {
        rows.pop_back();
        const int recordSize = TableRecordSize(layout.data(), version);
        const auto part = static_cast<uintmax_t>(1 + numbers.Below(static_cast<uint32_t>(recordSize - 1)));
        std::filesystem::resize_file(path, static_cast<uintmax_t>(rowCount * recordSize) + part);
    }
    SetVersionFile(path, version == kTableVersionNoFile ? std::nullopt : std::optional<uint32_t>(version));
    const auto before = FolderBytes(folder.Path());

    CSTable table;
    try {
        if (!table.Open(path, schema, false, false)) {
            EXPECT_EQ(GetLastPlatformError(), Platform::kErrorFileCorrupt);
            const bool untouched = FolderBytes(folder.Path()) == before;
            EXPECT_TRUE(untouched);
            return untouched ? Outcome::Refused : Outcome::Failed;
        }
    } catch (const CException& e) {
        ADD_FAILURE() << e.GetErrorMessage();
        return Outcome::Failed;
    }
    // The first column the version lacked reads as its default text.
    table.SetCurrent(0);
    bool added = true;
    for (int i = 0; schema[i].size != 0; ++i) {
        if (schema[i].minimumVersion > static_cast<int32_t>(version)) {
            added = table.GetString(i + 1) == (schema[i].defaultText ? schema[i].defaultText : "");
            break;
        }
    }
    const std::string kept = path + ".before-upgrade";
    const bool whole = table.GetVersion() == kTableVersionCurrent && ReadRowValues(table, rows) == rows && added &&
                       !table.IsInvalid() && std::filesystem::is_directory(kept) && FolderBytes(kept) == before;
    EXPECT_TRUE(whole) << "version " << table.GetVersion() << ", added column at its default " << added
                       << ", files kept " << std::filesystem::is_directory(kept);
    EXPECT_EQ(ReadRowValues(table, rows), rows);
    return whole ? Outcome::Upgraded : Outcome::Failed;
}

// Real older tables, seeded. Prospects: one row and the part of another that a power cut
// left, and rows whose second row has a capital address such as "JOHN.SMITH@..." or
// "ANDY@..." (read in the current layout, a row would seem to start on its 'N' or 'Y').
// Autoresponders: one row and a part, two or three rows. A refusal would be right only
// where the file read soundly as current rows too; for the prospects it never does (their
// memo columns would name blocks that the memo store does not hold), and for these
// autoresponders, each with a name, the next row's status and name land in short flag
// columns of the current layout; so every case must upgrade.
TEST(UpgradeDecision, RealOlderTablesAreUpgradedWithTheirFilesKeptAside)
{
    const char* const capitals[] = {"JOHN.SMITH@EXAMPLE.COM", "ANDY@EXAMPLE.NET", "NANCY@EXAMPLE.ORG",
                                    "YVONNE.NYE@EXAMPLE.COM"};
    struct Kind {
        const char* name;
        const CNamedSchema& table;
        std::vector<uint32_t> versions;
        bool capitalSecond;  // else: one row and a torn one
        uint64_t firstSeed;
        int cases;
    };
    const Kind kinds[] = {
        {"one row and a torn one", kRealSchemas[0], {0x200, 0x400}, false, 100, 60},
        {"a capital address in the second row", kRealSchemas[0], {0x200, 0x400, 0x1000}, true, 200, 30},
        {"one row and a torn one", kRealSchemas[1], {0x200, 0x400, 0x600, 0x1000}, false, 300, 20},
        {"two or three rows", kRealSchemas[1], {0x200, 0x400, 0x600, 0x1000}, true, 400, 20},
    };
    for (const Kind& kind : kinds) {
        int counts[3] = {};
        for (uint64_t seed = kind.firstSeed; seed < kind.firstSeed + static_cast<uint64_t>(kind.cases); ++seed) {
            CCaseNumbers numbers(seed * 7919);
            const uint32_t version = kind.versions[numbers.Below(static_cast<uint32_t>(kind.versions.size()))];
            const int rows = kind.capitalSecond ? 2 + static_cast<int>(numbers.Below(2)) : 1;
            const bool torn = !kind.capitalSecond || numbers.Below(2) == 0;
            const bool prospects = kind.table.schema == CMember::GetColumns();
            const char* second =
                kind.capitalSecond && prospects ? capitals[numbers.Below(std::size(capitals))] : nullptr;
            SCOPED_TRACE(std::string(kind.table.name) + ", " + kind.name + ": seed " + std::to_string(seed) +
                         ", version " + std::to_string(version) + ", " + std::to_string(rows) + " rows" +
                         (torn ? " and a torn one" : "") + (second ? std::string(", ") + second : ""));
            const Outcome outcome = OpenRealOlderTable(kind.table, seed, version, rows, torn, second);
            ++counts[static_cast<int>(outcome)];
        }
        std::printf("real older %s tables, %s: %d upgraded, %d refused untouched, %d failed, of %d\n",
                    kind.table.name, kind.name, counts[0], counts[1], counts[2], kind.cases);
        EXPECT_EQ(counts[static_cast<int>(Outcome::Upgraded)], kind.cases) << kind.name;
    }
}

// The event-log line that names the table; empty when there is none.
std::string LogLineOf(const std::string& path)
{
    const std::string log = EventLogText();
    const size_t named = log.find("\"" + path + "\"");
    if (named == std::string::npos)
        return {};
    const size_t line = log.rfind('\n', named) + 1;  // 0 on the first line
    return log.substr(line, log.find('\n', named) - line);
}

// What a refusal of a table that cannot be told says to do: keep the files, restore a
// backup from while the table still opened, or start the table again.
void ExpectCannotTellAdvice(const std::string& line)
{
    EXPECT_NE(line.find("cannot be told"), std::string::npos) << line;
    EXPECT_NE(line.find("First copy it, with the files of the same name ending in \".ver\", \".dat1\", \".dat2\" "
                        "and \".IDX\", to a safe place"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("backup made with this version of the program while the table still opened"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("move those files out of the folder"), std::string::npos) << line;
}

// One prospect of version 0x1000 with two custom values (blocks at 0 and 108 of the memo
// store) and what a power cut left of the next append: read in the current layout, the
// first bytes of that part fill the one column that 0x2000 added, and the whole row reads
// soundly but for its memo. Zeros (an append whose bytes never reached the disk) name
// block 0 a second time; a status and zeros (an append that stopped after its status, as
// older versions wrote them column by column) name offset 78, inside block 0. Both are
// upgraded; followed by bytes that no append leaves, it is refused as damaged. A current
// prospect whose memo store was cut inside its last block, under a missing version file,
// still names blocks only: it is never rewritten. One whose memo store is gone, or cut
// before some of its blocks, names blocks that the store does not hold, so it does not
// read soundly as a current row; but neither is it an older row: read in the layout of a
// missing version file, 0x400 or 0x1000, its whole older row is followed by the columns
// that later versions added (the follow-up columns, the memo offsets), which no append
// leaves. It is refused untouched as a table whose layout cannot be told; upgraded, it
// would lose those columns.
TEST(UpgradeDecision, MemoReferencesTellARealOlderRowFromACurrentOne)
{
    const CSTableColumnDef* schema = CMember::GetColumns();
    const RowValues older = {{1, "anna@example.org"}, {9, std::string(100, 'v')}, {10, "x"}};
    RowValues current = older;  // memo blocks at 0, 108 and 117
    current[kMemberLastFollowUpIdColumn] = "3";
    current[kMemberLastFollowUpTimeColumn] = "1700000000";
    current[kMemberSourceMessageColumn] = "a message";
    const int64_t kGone = -2;
    enum class Expect { Upgraded, RefusedAsCurrent, RefusedAsCannotTell, RefusedAsDamaged };
    struct Case {
        const char* name;
        uint32_t layout;                       // of the row
        std::optional<uint32_t> versionFile;  // none: missing
        const RowValues& row;
        std::vector<uint8_t> part;  // after the row
        int64_t memoLength;        // the memo store cut to this; -1: left whole; kGone: removed
        Expect expect;
    };
    std::vector<uint8_t> statusAndZeros(300, 0);
    statusAndZeros[0] = 'N';
    const Case cases[] = {
        {"older row, then zeros", 0x1000, 0x1000, older, std::vector<uint8_t>(300, 0), -1, Expect::Upgraded},
        {"older row, then a status and zeros", 0x1000, 0x1000, older, statusAndZeros, -1, Expect::Upgraded},
        {"older row, then bytes that no append leaves", 0x1000, 0x1000, older, std::vector<uint8_t>(300, 'q'), -1,
         Expect::RefusedAsDamaged},
        {"current row, memo store cut, no version file", kTableVersionCurrent, std::nullopt, current, {}, 120,
         Expect::RefusedAsCurrent},
        {"current row, memo store gone, no version file", kTableVersionCurrent, std::nullopt, current, {}, kGone,
         Expect::RefusedAsCannotTell},
        {"current row, memo store cut inside its first block, no version file", kTableVersionCurrent, std::nullopt,
         current, {}, 100, Expect::RefusedAsCannotTell},
        {"current row, memo store gone, version 0x400", kTableVersionCurrent, 0x400, current, {}, kGone,
         Expect::RefusedAsCannotTell},
        {"current row, memo store cut before its source message, version 0x1000", kTableVersionCurrent, 0x1000,
         current, {}, 117, Expect::RefusedAsCannotTell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "1.MBR";
        std::vector<int> columns;
        WriteRows(path, LayoutOfVersion(schema, c.layout, &columns), columns, {c.row});
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        bytes.insert(bytes.end(), c.part.begin(), c.part.end());
        WriteFileBytes(path, bytes);
        if (c.memoLength == kGone)
            std::filesystem::remove(path + ".dat1");
        else if (c.memoLength >= 0)
            std::filesystem::resize_file(path + ".dat1", static_cast<uintmax_t>(c.memoLength));
        SetVersionFile(path, c.versionFile);
        const auto before = FolderBytes(folder.Path());
        if (c.expect != Expect::Upgraded) {
            ExpectBothOpensRefused(path, schema);
            EXPECT_TRUE(FolderBytes(folder.Path()) == before);
            const std::string line = LogLineOf(path);
            if (c.expect == Expect::RefusedAsCurrent)
                EXPECT_NE(line.find("its records are in the current layout"), std::string::npos) << line;
            else if (c.expect == Expect::RefusedAsDamaged)
                EXPECT_NE(line.find("Restore it from a backup made before the damage"), std::string::npos) << line;
            else
                ExpectCannotTellAdvice(line);
            continue;
        }
        CSTable table;
        ASSERT_TRUE(table.Open(path, schema, false, false));
        EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
        EXPECT_EQ(ReadRowValues(table, {c.row}), std::vector<RowValues>{c.row});
        EXPECT_TRUE(FolderBytes(path + ".before-upgrade") == before);
    }
}

// Opens the table for writing and expects it upgraded; false, with the refusal's log line
// as the failure, when it was refused.
bool OpenExpectingUpgrade(CSTable& table, const std::string& path, const CSTableColumnDef* schema)
{
    if (!table.Open(path, schema, false, false)) {
        ADD_FAILURE() << "refused: " << LogLineOf(path);
        return false;
    }
    EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
    return true;
}

// Three whole older rows (prospects or autoresponders, of a missing version file, 0x400 or
// 0x1000) and what a power cut left of the append after them, a part of half a row or all
// but its last byte. An append begins with its status; the bytes after it need not be the
// row's (a file grown before its data reached the disk holds what its new block held):
// a status 'N' or 'Y' followed by text that runs on over the columns' ends, or zeros, is
// such a cut append, and the table opens read-only in its own layout and upgrades for
// writing, every whole row intact. A part that begins with a zero byte and goes on with
// the bytes of a row is no append's: both opens are refused, every file keeps its bytes,
// and the ERROR line says what was found.
TEST(UpgradeDecision, WholeOlderRowsBeforeACutAppendSurviveTheUpgrade)
{
    enum class Part { StatusNAndText, StatusYAndText, Zeros, ZeroThenRowBytes };
    const struct {
        Part part;
        const char* name;
    } parts[] = {{Part::StatusNAndText, "'N' and text"},
                 {Part::StatusYAndText, "'Y' and text"},
                 {Part::Zeros, "zeros"},
                 {Part::ZeroThenRowBytes, "a zero and the bytes of a row"}};
    const uint32_t versions[] = {kTableVersionNoFile, 0x400, 0x1000};
    uint64_t seed = 500;
    for (const CNamedSchema& named : kRealSchemas) {
        for (uint32_t version : versions) {
            std::vector<int> columns;
            const std::vector<CSTableColumnDef> layout = LayoutOfVersion(named.schema, version, &columns);
            const int recordSize = TableRecordSize(layout.data(), version);
            for (const auto& kind : parts) {
                for (const int partSize : {recordSize / 2, recordSize - 1}) {
                    SCOPED_TRACE(std::string(named.name) + ", version " + std::to_string(version) + ", a part of " +
                                 std::to_string(partSize) + " bytes: " + kind.name);
                    CCaseNumbers numbers(seed++);
                    CTestFolder folder;
                    const std::string path = folder / named.file;
                    std::vector<RowValues> rows;
                    for (int r = 0; r < 3; ++r)
                        rows.push_back(RandomRow(numbers, named.schema, version));
                    WriteRows(path, layout, columns, rows);
                    std::vector<uint8_t> bytes = ReadFileBytes(path);
                    ASSERT_EQ(bytes.size(), static_cast<size_t>(3 * recordSize));
                    std::vector<uint8_t> part(static_cast<size_t>(partSize), 0);
                    if (kind.part == Part::StatusNAndText || kind.part == Part::StatusYAndText) {
                        part[0] = kind.part == Part::StatusNAndText ? 'N' : 'Y';
                        for (size_t i = 1; i < part.size(); ++i)
                            part[i] = static_cast<uint8_t>(numbers.Text(1, kPrintable)[0]);
                    } else if (kind.part == Part::ZeroThenRowBytes) {
                        std::copy(bytes.begin() + 1, bytes.begin() + partSize, part.begin() + 1);
                    }
                    bytes.insert(bytes.end(), part.begin(), part.end());
                    WriteFileBytes(path, bytes);
                    SetVersionFile(path,
                                   version == kTableVersionNoFile ? std::nullopt : std::optional<uint32_t>(version));
                    const auto before = FolderBytes(folder.Path());

                    if (kind.part == Part::ZeroThenRowBytes) {
                        ExpectBothOpensRefused(path, named.schema);
                        EXPECT_TRUE(FolderBytes(folder.Path()) == before);
                        const std::string line = LogLineOf(path);
                        EXPECT_NE(line.find("[ERROR]"), std::string::npos) << line;
                        EXPECT_NE(line.find("its whole records read soundly only in that layout, but the " +
                                            std::to_string(partSize) +
                                            " bytes after them are not what an interrupted append leaves"),
                                  std::string::npos)
                            << line;
                        EXPECT_NE(line.find("Restore it from a backup made before the damage"), std::string::npos)
                            << line;
                        continue;
                    }
                    {
                        CSTable table;
                        if (!table.Open(path, named.schema, true, false)) {
                            ADD_FAILURE() << "refused read-only: " << LogLineOf(path);
                        } else {
                            EXPECT_EQ(table.GetVersion(), version);
                            EXPECT_EQ(ReadRowValues(table, rows), rows);
                        }
                    }
                    EXPECT_TRUE(FolderBytes(folder.Path()) == before);
                    CSTable table;
                    if (!OpenExpectingUpgrade(table, path, named.schema))
                        continue;
                    EXPECT_EQ(ReadRowValues(table, rows), rows);
                    EXPECT_FALSE(table.IsInvalid());
                    EXPECT_TRUE(FolderBytes(path + ".before-upgrade") == before);
                }
            }
        }
    }
}

// Rows that read soundly both as rows of the version file's layout and as rows of the
// current one, in their structure: every text ends, and no memo store tells them apart
// (these tables have no memo columns). What the program writes into its columns does:
// a flag column holds "0" or "1", a number column a decimal number, or nothing.
// - Two autoresponders of version 0x1701, the second named "Sales": read in the current
//   layout, its status and name fill the number column that 0x1702 added ("NSales").
// - Two of version 0x400, the second without a name: its status is read as the "simple"
//   flag ("N").
// - Two custom fields of version 0x200, the second without a name: its status is read as
//   the fixed-value flag that 0x700 added.
// Those are upgraded, their files kept aside first, every value in its own column and
// each column the version lacked at its default. Where the columns that the current
// reading misplaces are all empty or of any text, nothing tells the layouts apart: two
// rules of version 0x1500 (their second rule's number and name fill the texts that later
// versions added, and the zeros after its flags the flags), or one autoresponder of
// version 0x1701 and the zeros of an append that never reached the disk. Those are refused
// and left alone, and the event log says what to do.
TEST(UpgradeDecision, ValueKindsTellTheLayoutsApartWhereTheRowsReadSoundlyBothWays)
{
    struct Case {
        const char* name;
        const CSTableColumnDef* schema;
        const char* file;
        uint32_t version;
        std::vector<RowValues> rows;  // by schema column
        size_t zerosAfter;            // bytes of zeros after the rows
        RowValues added;              // columns the version lacked, as every row reads them after the upgrade
        bool upgraded;
    };
    const RowValues newsletter = {{1, "Newsletter"}, {2, "Weekly news"}, {13, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"},
                                  {15, "1"},         {16, "0"},           {19, "1"}};
    RowValues newsletter1701 = newsletter;
    newsletter1701.insert({{18, "1"}, {22, "3"}, {25, "1"}, {29, "31"}, {31, "4"}, {34, "1"}, {35, "5"}, {36, "0"}});
    const RowValues added0x400 = {{18, "1"}, {20, "From"}, {22, "0"}, {29, "127"}, {31, "10"}, {33, "0"}, {42, "999"}};
    const Case cases[] = {
        {"autoresponders of version 0x1701, the second named \"Sales\"", CMailingList::GetColumns(), "LISTS.CST",
         0x1701, {newsletter1701, {{1, "Sales"}, {15, "0"}, {22, "11"}, {31, "10"}}}, 0, {{42, "999"}}, true},
        {"autoresponders of version 0x400, the second without a name", CMailingList::GetColumns(), "LISTS.CST", 0x400,
         {newsletter, {{1, ""}, {6, "pop.example.com"}, {15, "1"}, {19, "0"}}}, 0, added0x400, true},
        {"custom fields of version 0x200, the second without a name", CCustomFieldRecord::GetColumns(), "1.CFD",
         0x200, {{{1, "Coupon"}, {2, "SAVE10"}, {3, "0"}}, {{1, ""}, {2, "<b>Thanks</b>"}, {3, "1"}}}, 0,
         {{4, "1"}, {5, ""}}, true},
        {"rules of version 0x1500, two of them", CRuleRecord::GetColumns(), "1.RUL", 0x1500,
         {{{2, "1"}, {3, "Subscribe"}, {5, "1"}, {9, "1"}, {52, "0"}, {53, "1"}, {54, "bounce@example.com"}},
          {{2, "1"}, {3, "Unsubscribe"}, {4, "1"}, {9, "1"}, {31, "1"}, {52, "1"}}},
         0, {}, false},
        {"an autoresponder of version 0x1701 and the zeros of an append", CMailingList::GetColumns(), "LISTS.CST",
         0x1701, {newsletter1701}, 9, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / c.file;
        std::vector<int> columns;
        WriteRows(path, LayoutOfVersion(c.schema, c.version, &columns), columns, c.rows);
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        bytes.resize(bytes.size() + c.zerosAfter, 0);
        WriteFileBytes(path, bytes);
        SetVersionFile(path, c.version);
        const auto before = FolderBytes(folder.Path());

        if (!c.upgraded) {
            ExpectBothOpensRefused(path, c.schema);
            EXPECT_TRUE(FolderBytes(folder.Path()) == before);
            ExpectCannotTellAdvice(LogLineOf(path));
            continue;
        }
        CSTable table;
        if (!OpenExpectingUpgrade(table, path, c.schema))
            continue;
        EXPECT_TRUE(FolderBytes(path + ".before-upgrade") == before);
        std::vector<RowValues> expected = c.rows;
        for (RowValues& row : expected)
            row.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(ReadRowValues(table, expected), expected);
        EXPECT_FALSE(table.IsInvalid());
    }
}

// Version 0x700 rows are a status and a memo offset (5 bytes); 0x800 added a text (9
// bytes). Three older rows whose memos lie at small offsets also read as one current row
// (the second row's status and the low bytes of its offset make the new text) and a part.
const CSTableColumnDef kMemoThenNewText[] = {
    {kColumnMemo, 4, 0x200, ""},
    {kColumnText, 3, 0x800, "new"},
    {0, 0, 0, nullptr},
};
// Version 0x700 rows are a status and a text; 0x800 added a memo. A current row whose memo
// lies at 78 ('N' and three zeros) also reads as an older row and the start of an append.
const CSTableColumnDef kTextThenNewMemo[] = {
    {kColumnText, 3, 0x200, ""},
    {kColumnMemo, 4, 0x800, ""},
    {0, 0, 0, nullptr},
};
// Version 0x700 rows are a status, a text and a memo; 0x800 added a text at the end.
const CSTableColumnDef kTextMemoThenNewText[] = {
    {kColumnText, 3, 0x200, ""},
    {kColumnMemo, 4, 0x200, ""},
    {kColumnText, 3, 0x800, ""},
    {0, 0, 0, nullptr},
};

// A row of these tables: its text, and the texts written into its memo one after the
// other (a text too long for the block it has gets a fresh block, and the one left
// behind goes on the free list).
struct CMemoRow {
    std::string text;
    std::vector<std::string> memoWrites;
};

// Rows that read soundly in both layouts, told apart by the memo store: every block it
// holds is named by a row or listed as free in ".dat2", but for what one interrupted
// change leaves. The reading that explains the store wins over one that leaves more
// unnamed than that; where both explain it (or there is no block in use), the table is
// refused and left alone as before.
TEST(UpgradeDecision, TheMemoStoreTellsTheLayoutsApartWhereTheRowsReadSoundlyBothWays)
{
    enum class Expect { Upgraded, RefusedAsCurrent, RefusedAsCannotTell };
    const std::string wide(70, 'w');
    const std::string wider(80, 'W');
    struct Case {
        const char* name;
        const CSTableColumnDef* schema;
        std::optional<uint32_t> version;  // none: the version file is missing
        std::vector<CMemoRow> rows;        // written in the layout of the version, or the current one
        bool currentRows;
        bool strayBlock;  // a block that a crash left unnamed, after the others
        Expect expect;
    };
    const Case cases[] = {
        // The current reading names one of three blocks.
        {"three older rows, each with a memo", kMemoThenNewText, 0x700,
         {{"", {"alpha"}}, {"", {"bravo"}}, {"", {"charlie"}}}, false, false, Expect::Upgraded},
        {"three older rows and a block that a crash left unnamed", kMemoThenNewText, 0x700,
         {{"", {"alpha"}}, {"", {"bravo"}}, {"", {"charlie"}}}, false, true, Expect::Upgraded},
        // Blocks 0 and 29 are listed free: only counted as in use, they would be more than
        // a crash leaves.
        {"three older rows whose grown memos left their old blocks listed free", kMemoThenNewText, 0x700,
         {{"", {"a", "alpha, grown"}}, {"", {"bb", "bravo, grown"}}, {"", {"charlie"}}}, false, false,
         Expect::Upgraded},
        // Block 0 lies free; the older layout has no memo column to name block 78.
        {"a current row whose memo lies at 78, its version file missing", kTextThenNewMemo, std::nullopt,
         {{"ab", {wide, wider}}}, true, false, Expect::RefusedAsCurrent},
        // The current reading leaves the second block unnamed: the blocks of an append
        // that a crash cut short.
        {"two older rows, each with a memo", kMemoThenNewText, 0x700, {{"", {"alpha"}}, {"", {"bravo"}}}, false,
         false, Expect::RefusedAsCannotTell},
        {"two older rows without memos", kTextMemoThenNewText, 0x700, {{"ab", {}}, {"", {}}}, false, false,
         Expect::RefusedAsCannotTell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "T.CST";
        const uint32_t layoutVersion = c.currentRows ? kTableVersionCurrent : c.version.value_or(kTableVersionNoFile);
        std::vector<int> numbers;
        const std::vector<CSTableColumnDef> layout = LayoutOfVersion(c.schema, layoutVersion, &numbers);
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, layout.data(), false, true));
            for (const CMemoRow& row : c.rows) {
                table.Append();
                for (size_t i = 0; i < numbers.size(); ++i) {
                    if (layout[i].type == kColumnMemo) {
                        for (const std::string& text : row.memoWrites)
                            table.SetString(static_cast<int>(i) + 1, text);
                    } else if (numbers[i] == 1) {
                        table.SetString(static_cast<int>(i) + 1, row.text);
                    }
                }
            }
        }
        if (c.strayBlock) {
            std::vector<uint8_t> store = ReadFileBytes(path + ".dat1");
            const std::vector<uint8_t> block = FromHex("05 00 00 00 05 00 00 00 73 74 72 61 79");  // "stray"
            store.insert(store.end(), block.begin(), block.end());
            WriteFileBytes(path + ".dat1", store);
        }
        SetVersionFile(path, c.version);
        const auto before = FolderBytes(folder.Path());

        if (c.expect != Expect::Upgraded) {
            ExpectBothOpensRefused(path, c.schema);
            EXPECT_TRUE(FolderBytes(folder.Path()) == before);
            const std::string line = LogLineOf(path);
            if (c.expect == Expect::RefusedAsCurrent)
                EXPECT_NE(line.find("its records are in the current layout, the only one that names every text its "
                                    "memo store holds, but its version file is missing"),
                          std::string::npos)
                    << line;
            else
                ExpectCannotTellAdvice(line);
            continue;
        }
        CSTable table;
        if (!OpenExpectingUpgrade(table, path, c.schema))
            continue;
        EXPECT_EQ(table.GetRecordCount(), static_cast<int>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size() && r < static_cast<size_t>(table.GetRecordCount()); ++r) {
            table.SetCurrent(static_cast<int>(r));
            EXPECT_EQ(table.GetString(1), c.rows[r].memoWrites.back()) << "row " << r;
            EXPECT_EQ(table.GetString(2), "new") << "row " << r;
        }
        EXPECT_FALSE(table.IsInvalid());
        EXPECT_TRUE(FolderBytes(path + ".before-upgrade") == before);
    }
}

// Tables of 9-byte rows (text of 3, memo since 0x800) under a version file of 0x700, whose
// rows are 5 bytes: a status and the text. The index lists every live row, and where it
// fits one reading only, the other cannot win:
// - two rows whose memo store is gone, so they no longer read soundly, while their bytes
//   also read as three sound older rows and the zeros of a part one. When the index fits
//   only the two current rows, the file is refused and left as it was; without an index,
//   or with one that fits the three older rows, nothing speaks for the current layout
//   and the older rows are upgraded;
// - two sound current rows without memos ("ab" and "cd"), whose second older reading
//   starts at the first row's memo offset (a status of 0xff), under an index of three
//   entries that fits only the older reading: refused and left as it was.
TEST(UpgradeDecision, AnIndexThatFitsOnlyOneReadingStopsTheOtherFromWinning)
{
    static const CSTableColumnDef kTextThenMemo[] = {
        {kColumnText, 3, 0x200, ""},
        {kColumnMemo, 4, 0x800, ""},
        {0, 0, 0, nullptr},
    };
    const std::string memosGone = "4e 61 62 00 00 4e 00 00 00"   // "ab", memo at 78
                                  "4e 4e 78 00 00 10 00 00 00";  // "Nx", memo at 16
    const std::string soundRows = "4e 61 62 00 00 ff ff ff ff"   // "ab", no memo
                                  "4e 63 64 00 00 ff ff ff ff";  // "cd", no memo
    struct Case {
        const char* name;
        const std::string& rows;
        std::optional<std::string> index;
        const char* refusal;  // what the event log says; none: upgraded
    };
    const Case cases[] = {
        {"memo store gone, the two current rows listed", memosGone, "00 00 00 00 01 00 00 00",
         "its index lists the records of the current one"},
        {"memo store gone, no index", memosGone, std::nullopt, nullptr},
        {"memo store gone, three older rows listed", memosGone, "02 00 00 00 00 00 00 00 01 00 00 00", nullptr},
        {"sound current rows, three older rows listed", soundRows, "00 00 00 00 01 00 00 00 02 00 00 00",
         "its index lists the records of that one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "T.CST";
        WriteFileBytes(path, FromHex(c.rows));
        SetVersionFile(path, 0x700);
        if (c.index)
            WriteFileBytes(path + ".IDX", FromHex(*c.index));
        const auto before = FolderBytes(folder.Path());
        CSTable table;
        ASSERT_EQ(table.Open(path, kTextThenMemo, false, false), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(GetLastPlatformError(), Platform::kErrorFileCorrupt);
            EXPECT_TRUE(FolderBytes(folder.Path()) == before);
            const std::string line = LogLineOf(path);
            EXPECT_NE(line.find(c.refusal), std::string::npos) << line;
            ExpectCannotTellAdvice(line);
            continue;
        }
        EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
        ASSERT_EQ(table.GetRecordCount(), 3);
        table.SetCurrent(2);
        EXPECT_EQ(table.GetString(1), "x");
        EXPECT_TRUE(FolderBytes(path + ".before-upgrade") == before);
    }
}

// Every upgrade keeps the files as they were in a folder of its own and says where in the
// event log. Attempts that stop before their commit (here the copy's memo store cannot
// be made) keep them once; an older table put back later and upgraded again gets a
// second folder, and the first keeps its bytes.
TEST(UpgradeDecision, EveryUpgradeKeepsTheFilesAsTheyWereInAFolderOfItsOwn)
{
    CTestFolder folder;
    const std::string path = folder / "U.CST";
    WriteOldTableWithShiftedMemos(path);
    const auto original = FolderBytes(folder.Path());
    const std::string first = path + ".before-upgrade";
    const std::string second = path + ".before-upgrade-2";

    std::filesystem::create_directory(path + ".new.dat2");
    for (int attempt = 0; attempt < 2; ++attempt) {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
        EXPECT_EQ(table.GetVersion(), 0x700u);
    }
    std::filesystem::remove(path + ".new.dat2");
    EXPECT_TRUE(FolderBytes(first) == original);
    EXPECT_FALSE(FileExists(second));
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
        ExpectUpgradedRecords(table);
    }
    EXPECT_TRUE(FolderBytes(first) == original);
    EXPECT_FALSE(FileExists(second));
    EXPECT_NE(EventLogText().find("kept in the folder \"" + first + "\""), std::string::npos);

    // The older table put back, with a changed row.
    std::filesystem::remove(path + ".dat2");
    std::filesystem::remove(path + ".dat2.ver");
    WriteOldTableWithShiftedMemos(path);
    std::vector<uint8_t> changed = ReadFileBytes(path);
    changed[1] = 'A';
    WriteFileBytes(path, changed);
    const auto putBack = FolderBytes(folder.Path());
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
        EXPECT_EQ(table.GetVersion(), kTableVersionCurrent);
        EXPECT_EQ(table.GetString(1), "Alpha");
    }
    EXPECT_TRUE(FolderBytes(first) == original);
    auto keptSecond = putBack;
    keptSecond.erase(std::filesystem::path(first).filename().string() + "/");
    EXPECT_TRUE(FolderBytes(second) == keptSecond);
    EXPECT_FALSE(FileExists(path + ".before-upgrade.tmp"));
}

// An upgrade that stops after the event log announced it leaves the table in its older
// layout, and a WARNING after the INFO line says so: its copy cannot be made (a folder
// stands where the copy or its memo store goes), or the copy is gone when it is to be
// committed. Once the way is clear, the next open upgrades the table and warns of nothing.
// A commit that stops after its marker is finished by the reopen: no WARNING.
TEST(UpgradeDecision, AnUpgradeThatStopsAfterItsAnnouncementSaysSoInAWarning)
{
    enum class Fault { None, CopyGone, Stop };
    struct Case {
        const char* name;
        const char* blocked;    // the folder in the way, after the table's path; none: nothing
        const char* faultStep;  // where the fault strikes; none: nowhere
        Fault fault;
        const char* reason;  // what the WARNING says stopped the upgrade; none: no WARNING
    };
    const Case cases[] = {
        {"the copy's table cannot be made", ".new", nullptr, Fault::None, "its new copy"},
        {"the copy's memo store cannot be made", ".new.dat2", nullptr, Fault::None, "Error opening file"},
        {"the copy is gone at its commit", nullptr, "upgrade-built", Fault::CopyGone, "Error upgrading file"},
        {"the commit stops after its marker", nullptr, "upgrade-marker", Fault::Stop, nullptr},
    };
    static std::string s_copy;
    static const Case* s_case = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::string path = folder / "W.CST";
        WriteOldTableWithShiftedMemos(path);
        if (c.blocked) {
            std::filesystem::create_directory(path + c.blocked);
            WriteFileBytes(path + c.blocked + "/in-the-way", FromHex("00"));
        }
        s_copy = path + ".new";
        s_case = &c;
        SetStoreFaultHook([](const char* step) {
            if (!s_case->faultStep || std::string(step) != s_case->faultStep)
                return;
            if (s_case->fault == Fault::CopyGone)
                std::filesystem::remove(s_copy);
            else
                throw CVekException("stopped at " + std::string(step));
        });
        {
            CSTable table;
            const bool opened = table.Open(path, kUpgradeSchema, false, true);
            SetStoreFaultHook(nullptr);
            ASSERT_TRUE(opened);
            EXPECT_EQ(table.GetVersion(), c.reason ? 0x700u : kTableVersionCurrent);
            EXPECT_EQ(table.GetString(1), "alpha");
        }
        const std::string log = EventLogText();
        const std::string stopped = "The upgrade of the table \"" + path + "\" stopped: ";
        const size_t info = log.find("Upgrading the table \"" + path + "\"");
        const size_t warning = log.find(stopped);
        ASSERT_NE(info, std::string::npos) << log;
        if (!c.reason) {
            EXPECT_EQ(warning, std::string::npos) << log;
        } else if (warning == std::string::npos) {
            ADD_FAILURE() << "no WARNING after the INFO line: " << log;
        } else {
            EXPECT_LT(info, warning);
            const size_t lineStart = log.rfind('\n', warning) + 1;
            const std::string line = log.substr(lineStart, log.find('\n', warning) - lineStart);
            EXPECT_NE(line.find("[WARNING]"), std::string::npos) << line;
            EXPECT_NE(line.find(stopped + c.reason), std::string::npos) << line;
            EXPECT_NE(line.find("The table stays at version 1792 and is upgraded again when it is next opened for "
                                "writing; its files as they were stay in the folder \"" +
                                path + ".before-upgrade\"."),
                      std::string::npos)
                << line;
            EXPECT_EQ(line.find(". ."), std::string::npos) << line;
        }

        if (c.blocked)
            std::filesystem::remove_all(path + c.blocked);
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
            ExpectUpgradedRecords(table);
        }
        EXPECT_EQ(EventLogText().find(stopped, warning == std::string::npos ? 0 : warning + 1), std::string::npos);
    }
}


// The tables that a version without a version file did not have yet (the custom-field
// names, a series' follow-ups, the activity log): without ".ver", or under a version from
// before them, no layout of theirs has a column. Such a file that holds no sound row of
// the current layout either (its one row cut short, a row's length of bytes that are no
// row) is refused as damaged, for writing and for reading, with a line that names the
// table and what was found, and none of its files is changed.
TEST(UpgradeDecision, ATableOfAKindThatItsVersionDidNotHaveIsRefusedWithWhatWasFound)
{
    const CNamedSchema kinds[] = {
        {"custom-field names", CMemberCustomFields::GetSchema(), "1.MCF"},
        {"follow-ups", CFollowUpRecord::GetColumns(), "1.FLU"},
        {"activity log", CActivityRecord::GetColumns(), "1.ACL"},
    };
    const struct {
        const char* name;
        bool cut;  // else a row's length of bytes that is no row
        const char* found;
    } contents[] = {
        {"its one row cut short", true, "bytes are less than one row of the current layout"},
        {"bytes that are no row", false, "its records do not read soundly in the current layout"},
    };
    const std::optional<uint32_t> versions[] = {std::nullopt, 0x300};
    for (const CNamedSchema& kind : kinds) {
        for (const auto& content : contents) {
            for (const std::optional<uint32_t>& version : versions) {
                SCOPED_TRACE(std::string(kind.name) + ", " + content.name + ", version " +
                             (version ? std::to_string(*version) : std::string("file missing")));
                CTestFolder folder;
                const std::string path = folder / kind.file;
                const auto rowSize = static_cast<size_t>(TableRecordSize(kind.schema, kTableVersionCurrent));
                if (content.cut) {
                    {
                        CSTable table;
                        ASSERT_TRUE(table.Open(path, kind.schema, false, true));
                        table.Append();
                        table.SetString(1, "first");
                    }
                    std::filesystem::resize_file(path, rowSize / 2);
                } else {
                    WriteFileBytes(path, std::vector<uint8_t>(rowSize, 'x'));
                }
                SetVersionFile(path, version);
                const auto before = FolderBytes(folder.Path());

                ExpectBothOpensRefused(path, kind.schema);
                EXPECT_TRUE(FolderBytes(folder.Path()) == before);
                const std::string line = LogLineOf(path);
                EXPECT_NE(line.find("[ERROR]"), std::string::npos) << line;
                EXPECT_NE(line.find("was not opened: its version file"), std::string::npos) << line;
                EXPECT_NE(line.find("that version had no rows of this table, while"), std::string::npos) << line;
                EXPECT_NE(line.find(content.found), std::string::npos) << line;
                EXPECT_NE(line.find("Restore it from a backup"), std::string::npos) << line;
            }
        }
    }
}

}  // namespace
