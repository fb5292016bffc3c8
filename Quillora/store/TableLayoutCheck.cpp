// Which layout an older-versioned table file holds (see TableLayoutCheck.h).
#include "Quillora/store/TableLayoutCheck.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/store/MemoStore.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/TableFile.h"
#include "Quillora/store/TableLayout.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Where a column of a layout sits in its records, and what it may hold.
struct CCheckedColumn {
    int32_t type;
    int32_t offset;
    int32_t width;
    ColumnValueKind valueKind;
};

// The columns of the layout of version (as CSTable::LayOut places them) and its record size.
int32_t CheckedLayout(const CSTableColumnDef* schema, uint32_t version, std::vector<CCheckedColumn>& columns)
{
    int32_t offset = 1;
    for (int i = 0; schema[i].size != 0; ++i) {
        if (schema[i].minimumVersion > static_cast<int32_t>(version))
            continue;
        const int32_t width = StoredColumnWidth(schema[i]);
        columns.push_back({schema[i].type, offset, width, schema[i].valueKind});
        offset += width;
    }
    return offset;
}

bool IsDigit(uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

// Whether a text (without its terminating zero) is of the kind the column's writers store.
// The empty text is of every kind. A decimal is "%i"'s form cut to the column's width, so
// a lone minus sign counts too (a negative number in a column of one character).
bool TextIsOfKind(const uint8_t* text, size_t length, ColumnValueKind kind)
{
    if (length == 0)
        return true;
    switch (kind) {
    case ColumnValueKind::Flag:
        return length == 1 && (text[0] == '0' || text[0] == '1');
    case ColumnValueKind::Decimal: {
        const size_t first = text[0] == '-' ? 1 : 0;
        return std::all_of(text + first, text + length, IsDigit);
    }
    case ColumnValueKind::AnyText:
        break;
    }
    return true;
}

// Whether the columns that lie wholly within the first `size` bytes of a record with a
// status hold values of their type: a text its terminating zero and a value of the kind
// its writers store, a memo offset -1 or more. The memo offsets of 0 or more are added to
// named.
bool ColumnsAreSound(const uint8_t* record, size_t size, const std::vector<CCheckedColumn>& columns,
                     std::vector<int32_t>* named)
{
    for (const CCheckedColumn& column : columns) {
        if (static_cast<size_t>(column.offset) + static_cast<size_t>(column.width) > size)
            continue;
        const uint8_t* field = record + column.offset;
        if (column.type == kColumnText) {
            // The bytes after the terminating zero are what longer values left: only the
            // text itself is the last value written.
            const void* end = std::memchr(field, 0, static_cast<size_t>(column.width));
            if (end == nullptr ||
                !TextIsOfKind(field, static_cast<size_t>(static_cast<const uint8_t*>(end) - field), column.valueKind))
                return false;
        }
        if (column.type == kColumnMemo) {
            const auto offset = static_cast<int32_t>(LoadLE32(field));
            if (offset < -1)
                return false;
            if (offset >= 0 && named)
                named->push_back(offset);
        }
    }
    return true;
}

bool AllZero(const uint8_t* bytes, size_t size)
{
    return std::all_of(bytes, bytes + size, [](uint8_t byte) { return byte == 0; });
}

bool HasStatus(const uint8_t* record)
{
    return record[0] == 'N' || record[0] == 'Y';
}

// The record numbers that P + ".IDX" lists, in ascending order; none when there is no
// index or it cannot be one (a length that is no whole number of entries, a number below
// 0 or one listed twice).
std::optional<std::vector<int32_t>> IndexEntries(const std::string& tablePath)
{
    const std::string path = tablePath + ".IDX";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const int64_t length = StoreFiles::Length(fd);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(length, 0)));
    const bool whole = length >= 0 && length % 4 == 0 && StoreFiles::ReadAt(fd, bytes.data(), bytes.size(), 0) == bytes.size();
    ::close(fd);
    if (!whole)
        return std::nullopt;
    std::vector<int32_t> entries;
    for (size_t at = 0; at < bytes.size(); at += 4)
        entries.push_back(static_cast<int32_t>(LoadLE32(&bytes[at])));
    std::sort(entries.begin(), entries.end());
    if ((!entries.empty() && entries.front() < 0) || std::adjacent_find(entries.begin(), entries.end()) != entries.end())
        return std::nullopt;
    return entries;
}

// What the file shows read in one layout.
struct CReading {
    int64_t wholeRecords = 0;
    bool valuesSound = true;         // every whole record sound, no block named twice
    bool sound = true;               // valuesSound, and every block named one that the memo store holds
    bool partIsAppend = true;        // what follows the whole records could be the start of an append
    bool partBeginsAsAppend = true;  // it begins as an append does: with a status, or is all zero
    int64_t partSize = 0;            // the bytes after the whole records
    bool indexFits = false;          // the index lists every live record and none past the last
    int memoColumns = 0;             // of the layout
    std::vector<int32_t> named;  // the memo blocks that the whole records name, ascending
};

CReading ReadInLayout(int fd, int64_t length, const CSTableColumnDef* schema, uint32_t version,
                      const CMemoBlockMap& blocks, const std::optional<std::vector<int32_t>>& index)
{
    std::vector<CCheckedColumn> columns;
    const auto recordSize = static_cast<size_t>(CheckedLayout(schema, version, columns));
    CReading reading;
    reading.memoColumns = static_cast<int>(std::count_if(
        columns.begin(), columns.end(), [](const CCheckedColumn& column) { return column.type == kColumnMemo; }));
    reading.wholeRecords = length / static_cast<int64_t>(recordSize);
    reading.indexFits = index.has_value() && (index->empty() || index->back() < reading.wholeRecords);
    std::vector<int32_t>& named = reading.named;
    const size_t perChunk = std::max<size_t>(1, 262144 / recordSize);
    std::vector<uint8_t> chunk(perChunk * recordSize);
    for (int64_t first = 0; first < reading.wholeRecords; first += static_cast<int64_t>(perChunk)) {
        const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(perChunk), reading.wholeRecords - first));
        if (StoreFiles::ReadAt(fd, chunk.data(), n * recordSize, first * static_cast<int64_t>(recordSize)) !=
            n * recordSize) {
            reading.valuesSound = false;
            reading.sound = false;
            reading.indexFits = false;
            return reading;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* record = &chunk[i * recordSize];
            if (HasStatus(record))
                reading.sound = reading.sound && ColumnsAreSound(record, recordSize, columns, &named);
            else
                reading.sound = reading.sound && AllZero(record, recordSize);
            // Every record that is not deleted is listed by a sound index.
            if (reading.indexFits && record[0] != 'Y')
                reading.indexFits =
                    std::binary_search(index->begin(), index->end(), static_cast<int32_t>(first + static_cast<int64_t>(i)));
        }
    }
    // Every block is written for one column of one record: two columns naming the same
    // offset are bytes of something else read as offsets (such as the zeros after texts).
    std::sort(named.begin(), named.end());
    reading.valuesSound = reading.sound && std::adjacent_find(named.begin(), named.end()) == named.end();
    reading.sound = reading.valuesSound &&
                    std::all_of(named.begin(), named.end(), [&](int32_t offset) { return blocks.IsBlockStart(offset); });

    const auto partSize = static_cast<size_t>(length % static_cast<int64_t>(recordSize));
    if (partSize > 0) {
        std::vector<uint8_t> part(partSize);
        reading.partSize = static_cast<int64_t>(partSize);
        if (StoreFiles::ReadAt(fd, part.data(), partSize, length - static_cast<int64_t>(partSize)) != partSize) {
            reading.partIsAppend = false;
            reading.partBeginsAsAppend = false;
        } else if (HasStatus(part.data())) {
            reading.partIsAppend = ColumnsAreSound(part.data(), partSize, columns, nullptr);
        } else {
            reading.partIsAppend = AllZero(part.data(), partSize);
            reading.partBeginsAsAppend = reading.partIsAppend;
        }
    }
    return reading;
}

// Whether a reading explains the memo store: whether the blocks in use (those of ".dat1"
// that ".dat2" does not list as free) that its whole records do not name are no more than
// one interrupted change can leave.
//
// Every block of the store is named by a memo column of a record (a record marked deleted
// keeps its blocks until a pack) or listed as free, but for what an interrupted change
// leaves between the two. The writes keep that small (TableFile.cpp, MemoStore.cpp): a
// memo column gets its new block (taken from the free list, whose record is handed out
// or shortened first, or added at the end) before the record names it, and its old block
// is listed as free only after, so a crash there leaves one block; a row appended whole
// writes the blocks of all its memo columns before the one write of the record, so a
// crash there leaves one row's memo columns' worth. So one crash leaves at most as many
// unnamed blocks as the layout has memo columns, and a layout without memo columns
// explains only a store with no block in use.
//
// More can go unnamed: a crash between a pack's rename (or a range removal's cut) and the
// listing of the removed rows' blocks, several crashes, or a power cut that keeps blocks
// whose records' writes it lost. The true reading then fails to explain the store, which
// leaves the file refused unless the other reading names those very blocks, from bytes
// that are no offsets; and a table upgraded on that ground is kept aside first.
bool ExplainsMemoStore(const CReading& reading, const std::vector<int32_t>& inUse)
{
    int64_t unnamed = 0;
    for (int32_t block : inUse)
        if (!std::binary_search(reading.named.begin(), reading.named.end(), block))
            ++unnamed;
    return unnamed <= reading.memoColumns;
}

bool HasMemoColumns(const CSTableColumnDef* schema)
{
    for (int i = 0; schema[i].size != 0; ++i)
        if (schema[i].type == kColumnMemo)
            return true;
    return false;
}

}  // namespace

CLayoutJudgement JudgeTableLayout(int fd, const std::string& tablePath, const CSTableColumnDef* schema,
                                  uint32_t version)
{
    const CLayoutJudgement current{LayoutVerdict::Current, "its records are in the current layout"};
    const CLayoutJudgement both{LayoutVerdict::CannotTell,
                                "its records read soundly both in that layout and in the current one"};
    const int64_t length = StoreFiles::Length(fd);
    if (length < 0)
        return {LayoutVerdict::Damaged, "its length cannot be read"};
    if (length == 0 || TableRecordSize(schema, version) == TableRecordSize(schema, kTableVersionCurrent))
        return {};
    const std::optional<std::vector<int32_t>> index = IndexEntries(tablePath);
    // Without memo columns no offset is looked up; a missing store holds no block.
    const CMemoBlockMap blocks(HasMemoColumns(schema) ? tablePath + ".dat1" : std::string());

    const CReading currentReading = ReadInLayout(fd, length, schema, kTableVersionCurrent, blocks, index);
    const bool currentHolds = currentReading.wholeRecords > 0 && currentReading.sound;
    // A version whose layout has no column of this table had no such table: whatever the
    // file holds is no row of it. Sound rows of the current layout say that the version
    // file is what is wrong; anything else (a row cut short, say) is damage.
    if (TableRecordSize(schema, version) == 1) {
        if (currentHolds)
            return current;
        return {LayoutVerdict::Damaged,
                "that version had no rows of this table, while " +
                    (currentReading.wholeRecords == 0
                         ? "its " + std::to_string(length) + " bytes are less than one row of the current layout"
                         : std::string("its records do not read soundly in the current layout"))};
    }

    const CReading older = ReadInLayout(fd, length, schema, version, blocks, index);
    const bool indexSaysCurrent = currentReading.indexFits && !older.indexFits;
    const bool indexSaysOlder = older.indexFits && !currentReading.indexFits;
    if (currentHolds) {
        const bool olderHolds = older.sound && older.partIsAppend && !indexSaysCurrent;
        if (!olderHolds)
            return indexSaysOlder ? CLayoutJudgement{LayoutVerdict::CannotTell,
                                                     "its records read soundly only in the current layout, but its "
                                                     "index lists the records of that one"}
                                  : current;
        // Both readings hold: the memo store tells them apart where one reading explains
        // it and the other does not. A current reading that explains it is never taken
        // for the older layout.
        const std::vector<int32_t> inUse = blocks.BlocksInUse(tablePath + ".dat2");
        const bool currentExplains = ExplainsMemoStore(currentReading, inUse);
        const bool olderExplains = ExplainsMemoStore(older, inUse);
        if (currentExplains && !olderExplains && !indexSaysOlder)
            return {LayoutVerdict::Current,
                    "its records are in the current layout, the only one that names every text its memo store holds"};
        if (olderExplains && !currentExplains)
            return {};
        return both;
    }
    const CLayoutJudgement neither{LayoutVerdict::Damaged,
                                   "its records read soundly neither in that layout nor in the current one"};
    if (!older.sound)
        return neither;
    // Records that contradict the current layout while its index fits only that layout:
    // a current table with a damaged memo store is as likely as an older one.
    if (indexSaysCurrent)
        return {LayoutVerdict::CannotTell,
                "its records read soundly only in that layout, but its index lists the records of the current one"};
    if (older.partIsAppend)
        return {};
    // Whole older records followed by a part that does not read soundly in that layout. A
    // current table reads so when its memo store is gone or cut: its memo columns then
    // name blocks that are not there, which fails the current reading, while the older
    // one takes its first columns for a row and leaves the rest (the columns that later
    // versions added) as the part. Upgraded, that rest would be lost. Where the current
    // reading fails only on the store, either layout may be the true one.
    if (currentReading.wholeRecords > 0 && currentReading.valuesSound && currentReading.partIsAppend)
        return {LayoutVerdict::CannotTell,
                "its records read soundly in that layout but for the bytes after them, which no interrupted "
                "append leaves, and in the current one but for texts they name that its memo store does not "
                "hold"};
    // Nothing speaks for the current layout. A part that begins as an append begins, with
    // its status or with zeros, is what a power cut leaves of an older table's last
    // append: the bytes after its first ones need not be the record's (a file grown before
    // its data reached the disk holds whatever its new block held), and only the whole
    // records are kept by the upgrade. A part that begins otherwise no append leaves.
    if (older.partBeginsAsAppend)
        return {};
    return {LayoutVerdict::Damaged,
            "its whole records read soundly only in that layout, but the " + std::to_string(older.partSize) +
                " bytes after them are not what an interrupted append leaves (a record's start with its status, "
                "or zeros)"};
}

namespace {

// What the user can do about a refused table, in the words of the event log.
std::string RefusalAdvice(LayoutVerdict verdict)
{
    const std::string companions = "the files of the same name ending in \".ver\", \".dat1\", \".dat2\" and \".IDX\"";
    std::string advice;
    if (verdict != LayoutVerdict::CannotTell) {
        advice.append("Restore it from a backup made before the damage, together with ").append(companions).append(".");
        return advice;
    }
    // A backup of the same bytes is refused alike: only one from while this version still
    // opened the table helps, and an older table can only start again.
    advice.append("First copy it, with ").append(companions).append(", to a safe place. ");
    advice.append("Then restore it from a backup made with this version of the program while the table still "
                  "opened. If there is none because the table comes from an earlier version of the program, move "
                  "those files out of the folder: this version then starts the table empty, and its rows can be "
                  "entered again.");
    return advice;
}

}  // namespace

void ReportLayoutRefusal(const CLayoutJudgement& judgement, const std::string& tablePath, uint32_t version)
{
    static std::mutex lock;
    static std::set<std::pair<std::string, std::string>> reported;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!reported.insert({tablePath, judgement.found}).second)
            return;
    }
    const std::string versionFile = StoreFiles::Exists(tablePath + ".ver")
                                        ? "its version file names the older version " + std::to_string(version)
                                        : "its version file is missing, which stands for version " +
                                              std::to_string(version);
    std::string found = versionFile + ", and " + judgement.found;
    if (judgement.verdict == LayoutVerdict::Current)
        found = judgement.found + ", but " + versionFile;
    else if (judgement.verdict == LayoutVerdict::CannotTell)
        found += ", so which layout it holds cannot be told";
    WriteEventLog(LOG_ERROR, "The table \"" + tablePath + "\" was not opened: " + found +
                                 ". None of its files was changed. " + RefusalAdvice(judgement.verdict));
}
