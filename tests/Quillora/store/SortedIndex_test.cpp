// Sorted indexes: stored orders of both policies, lookups, the tolerant walk, malformed
// files, rebuilds, large moves, the shared in-memory form and the verification of a
// wrongly ordered file; and the memory-mapped file under them.
#include "Quillora/store/SortedIndex.h"

#include "Platform/MappedFile.h"
#include "Quillora/store/IndexedTable.h"
#include "StoreTestSupport.h"

#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

const CSTableColumnDef kKeyColumns[] = {
    {kColumnText, 8, 512, ""},
    {kColumnText, 4, 512, ""},
    {0, 0, 0, nullptr},
};

class CEmailIndex : public CSSIndex<CCompareEmail, 1> {
public:
    CEmailIndex(const CSharedPointer<CSTable>& table, const std::string& path) : CSSIndex(table, path) {}
};

class CExactIndex : public CSSIndex<CCompareUidl, 1> {
public:
    CExactIndex(const CSharedPointer<CSTable>& table, const std::string& path) : CSSIndex(table, path) {}
};

template <class TIndex>
class CKeyRow : public CSSIndexedRecord<TIndex> {
public:
    using CSSIndexedRecord<TIndex>::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns() { return kKeyColumns; }
    void SetDefaults() { this->SetKey(1, ""); }
};

template <class TIndex>
using CKeyTable = CSSIndexedArray<CKeyRow<TIndex>, TIndex>;

std::vector<int32_t> Entries(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<int32_t> entries(bytes.size() / 4);
    std::memcpy(entries.data(), bytes.data(), entries.size() * 4);
    return entries;
}

void WriteEntries(const std::string& path, const std::vector<int32_t>& entries)
{
    std::vector<uint8_t> bytes(entries.size() * 4);
    std::memcpy(bytes.data(), entries.data(), bytes.size());
    WriteFileBytes(path, bytes);
}

template <class TIndex>
void AddKeys(CKeyTable<TIndex>& table, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        table.GetAt(table.Add()).SetKey(1, key);
}

std::vector<int> Find(CSSIndexCore& index, const std::string& key)
{
    std::vector<int> records;
    index.FindAll(key, records);
    return records;
}

TEST(SortedIndex, StoredOrderOfBothPoliciesAndTheirLookups)
{
    CTestFolder folder;
    CKeyTable<CEmailIndex> email(folder / "1.MBR", false);
    AddKeys(email, {"b", "A", "a"});
    // Without regard to case, equal keys newest first: a (2), A (1), b (0).
    EXPECT_EQ(Entries(folder / "1.MBR.IDX"), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(Find(*email.GetIndex().Get(), "A"), (std::vector<int>{2, 1}));

    CKeyTable<CExactIndex> exact(folder / "UIDL.DAT", false);
    AddKeys(exact, {"b", "A", "a"});
    EXPECT_EQ(Entries(folder / "UIDL.DAT.IDX"), (std::vector<int32_t>{1, 2, 0}));
    AddKeys(exact, {"abc", "ABC"});
    EXPECT_EQ(Find(*exact.GetIndex().Get(), "ABC"), (std::vector<int>{4}));

    // Deleting through the record takes it out; a deleted record still listed is skipped.
    email.GetAt(2).DeleteIndexed();
    EXPECT_EQ(Entries(folder / "1.MBR.IDX"), (std::vector<int32_t>{1, 0}));
    email.GetAt(1).Delete();
    EXPECT_TRUE(Find(*email.GetIndex().Get(), "a").empty());

    // Removing a number the index does not hold changes nothing.
    email.GetIndex()->Remove(7);
    EXPECT_EQ(Entries(folder / "1.MBR.IDX"), (std::vector<int32_t>{1, 0}));
}

// Starting at the lower bound, a differing key followed by an equal one means the keys
// are out of order: the index is rebuilt before it answers, and every match is found.
TEST(SortedIndex, WalkThatMeetsKeysOutOfOrderRebuildsBeforeItAnswers)
{
    CTestFolder folder;
    const std::string path = folder / "W.DAT";
    CKeyTable<CExactIndex> table(path, false);
    AddKeys(table, {"m", "x", "m", "y", "m"});
    WriteEntries(path + ".IDX", {0, 1, 2, 3, 4});  // not a sorted file
    EXPECT_EQ(Find(*table.GetIndex().Get(), "m"), (std::vector<int>{4, 2, 0}));
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{4, 2, 0, 1, 3}));
}

// The index was written while the table held six records; the table was then cut back to
// four (a restore, a copy cut short). The entries that name no record any more lie where
// the search meets them: it must not read their keys as empty ones and miss "b".
TEST(SortedIndex, IndexLeftFromBeforeTheTableWasCutFindsEveryLiveRecord)
{
    CTestFolder folder;
    const std::string path = folder / "C.DAT";
    CKeyTable<CExactIndex> table(path, false);
    AddKeys(table, {"a", "b", "c", "d", "bb", "bc"});
    ASSERT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{0, 1, 4, 5, 2, 3}));
    ASSERT_EQ(::truncate(path.c_str(), 4 * 15), 0);  // status, text(9), text(5)

    const char* keys[] = {"a", "b", "c", "d"};
    for (int record = 0; record < 4; ++record)
        EXPECT_EQ(Find(*table.GetIndex().Get(), keys[record]), std::vector<int>{record}) << keys[record];
    EXPECT_TRUE(Find(*table.GetIndex().Get(), "bb").empty());
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(table.GetTable().IsInvalid());

    // The in-memory form, loaded while the table was whole, is repaired the same way.
    AddKeys(table, {"bb"});
    table.GetIndex()->CreateInMem();
    ASSERT_EQ(::truncate(path.c_str(), 4 * 15), 0);
    EXPECT_EQ(Find(*table.GetIndex().Get(), "b"), std::vector<int>{1});
    table.GetIndex()->DeleteInMem();
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(SortedIndex, MalformedOrWronglyOrderedFilesAreRebuilt)
{
    CTestFolder folder;
    const std::string path = folder / "R.DAT";
    CKeyTable<CExactIndex> table(path, false);
    AddKeys(table, {"c", "a", "b"});
    const std::vector<int32_t> sorted{1, 2, 0};
    ASSERT_EQ(Entries(path + ".IDX"), sorted);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"stray byte", FromHex("01 00 00 00 02 00 00 00 00")},
        {"outside the table", FromHex("01 00 00 00 02 00 00 00 03 00 00 00")},
        {"wrong order", FromHex("00 00 00 00 01 00 00 00 02 00 00 00")},
        {"missing record", FromHex("01 00 00 00 02 00 00 00")},
        {"listed twice", FromHex("01 00 00 00 01 00 00 00 00 00 00 00")},
    };
    for (const Case& c : cases) {
        WriteFileBytes(path + ".IDX", c.bytes);
        auto& index = *table.GetIndex().Get();
        index.CreateInMem();
        index.DeleteInMem();
        EXPECT_EQ(Entries(path + ".IDX"), sorted) << c.name;

        WriteFileBytes(path + ".IDX", c.bytes);
        EXPECT_FALSE(index.Verify()) << c.name;
        EXPECT_EQ(Entries(path + ".IDX"), sorted) << c.name;
    }
    EXPECT_TRUE(table.GetIndex()->Verify());

    // After an unclean shut-down each file is checked on its first use.
    WriteFileBytes(path + ".IDX", FromHex("00 00 00 00 01 00 00 00 02 00 00 00"));
    SetVerifyIndexesOnFirstUse(true);
    CKeyTable<CExactIndex> reopened(path, false);
    EXPECT_EQ(Find(*reopened.GetIndex().Get(), "a"), (std::vector<int>{1}));
    SetVerifyIndexesOnFirstUse(false);
    EXPECT_EQ(Entries(path + ".IDX"), sorted);

    for (int r = 0; r < 3; ++r)
        table.GetAt(r).Delete();
    table.GetIndex()->Rebuild();
    EXPECT_TRUE(ReadFileBytes(path + ".IDX").empty());
}

// A key change moves the record's entry to its new place in one move; another object on
// the same file, which shares the file's mapping, sees each change at once.
TEST(SortedIndex, KeyChangesMoveTheEntryAndEveryObjectOnTheFileSeesThem)
{
    CTestFolder folder;
    const std::string path = folder / "K.DAT";
    CKeyTable<CExactIndex> table(path, false);
    CKeyTable<CExactIndex> other(path, false);
    AddKeys(table, {"b", "d", "f", "h"});
    struct Case {
        int record;
        const char* key;
        std::vector<int32_t> entries;
    };
    const Case cases[] = {
        {0, "g", {1, 2, 0, 3}},  // b to g: towards the end
        {3, "a", {3, 1, 2, 0}},  // h to a: to the front
        {2, "e", {3, 1, 2, 0}},  // f to e: the same place
        {1, "z", {3, 2, 0, 1}},  // d to z: to the end
    };
    for (const Case& c : cases) {
        table.GetAt(c.record).SetKey(1, c.key);
        EXPECT_EQ(Entries(path + ".IDX"), c.entries) << c.key;
        EXPECT_EQ(Find(*other.GetIndex().Get(), c.key), std::vector<int>{c.record}) << c.key;
    }
    EXPECT_TRUE(other.GetIndex()->Verify());
}

// An index object keeps the keys its searches met; another object that changes the file
// behind it (as another process would) must never make it answer wrongly.
TEST(SortedIndex, KeysKeptFromEarlierSearchesNeverAnswerForAChangedFile)
{
    CTestFolder folder;
    const std::string path = folder / "M.DAT";
    CKeyTable<CExactIndex> searcher(path, false);
    CKeyTable<CExactIndex> changer(path, false);
    std::map<int, std::string> keys;  // live record -> key
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "k%04d", static_cast<int>(random() % 5000) * 2);
        const int record = changer.Add();
        changer.GetAt(record).SetKey(1, key);
        keys[record] = key;
    }
    auto expectEveryKeyFound = [&](const char* step, const std::string& gone) {
        std::map<std::string, std::vector<int>> wanted;
        for (const auto& [record, key] : keys)
            wanted[key].insert(wanted[key].begin(), record);  // equal keys newest first
        for (const auto& [key, records] : wanted)
            ASSERT_EQ(Find(*searcher.GetIndex().Get(), key), records) << step << ": " << key;
        if (!wanted.count(gone)) {
            EXPECT_TRUE(Find(*searcher.GetIndex().Get(), gone).empty()) << step << ": " << gone;
        }
    };
    expectEveryKeyFound("before any change", "k0001");
    struct Change {
        const char* step;
        std::function<std::string()> make;  // answers a key that may be gone now
    };
    auto rekey = [&](int record, const std::string& key) {
        const std::string old = keys[record];
        changer.GetAt(record).SetKey(1, key);
        keys[record] = key;
        return old;
    };
    const Change changes[] = {
        {"a key changed where its entry stays", [&] { return rekey(10, keys[10] + "x"); }},
        {"a key moved to the end", [&] { return rekey(20, "z"); }},
        {"a key moved to the front", [&] { return rekey(30, "a"); }},
        {"one row gone and one added: the same number of entries",
         [&] {
             const std::string old = keys[40];
             changer.GetAt(40).DeleteIndexed();
             keys.erase(40);
             const int record = changer.Add();
             changer.GetAt(record).SetKey(1, "k5000");
             keys[record] = "k5000";
             return old;
         }},
    };
    for (const Change& change : changes) {
        const std::string gone = change.make();
        expectEveryKeyFound(change.step, gone);
    }
}

// A new row's first key moves its entry from where its defaults put it; when another
// object's row has pushed that entry along meanwhile, it is found where it went.
TEST(SortedIndex, FirstKeyOfANewRowMovesItsOwnEntryAlsoAfterAnotherObjectMovedIt)
{
    CTestFolder folder;
    const std::string path = folder / "N.DAT";
    CKeyTable<CExactIndex> mine(path, false);
    CKeyTable<CExactIndex> other(path, false);
    AddKeys(mine, {"m"});
    const int first = mine.Add();    // empty default key: the front
    const int second = other.Add();  // the same key, newer: in front of it
    mine.GetAt(first).SetKey(1, "z");
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{second, 0, first}));
    other.GetAt(second).SetKey(1, "a");
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{second, 0, first}));
    const int third = mine.Add();  // nothing moves it before its key
    mine.GetAt(third).SetKey(1, "n");
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{second, 0, third, first}));
    EXPECT_TRUE(mine.GetIndex()->Verify());
}

// A row filled while it is added gets one entry, with the key it ends with; one whose
// fill fails is dropped and never listed.
TEST(SortedIndex, RowFilledWhileAddedIsListedOnceWithItsLastKey)
{
    CTestFolder folder;
    const std::string path = folder / "F.DAT";
    CKeyTable<CExactIndex> table(path, false);
    AddKeys(table, {"b", "d"});
    const int added = table.Add([](CKeyRow<CExactIndex>& row) {
        row.SetKey(1, "c");
        row.SetKey(1, "a");
    });
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{added, 0, 1}));
    EXPECT_EQ(Find(*table.GetIndex().Get(), "a"), std::vector<int>{added});
    EXPECT_TRUE(Find(*table.GetIndex().Get(), "c").empty());

    EXPECT_THROW(table.Add([](CKeyRow<CExactIndex>& row) {
        row.SetKey(1, "e");
        throw std::runtime_error("fill failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_TRUE(table.GetAt(3).IsDeleted());
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{added, 0, 1}));
    EXPECT_TRUE(table.GetIndex()->Verify());
}

TEST(SortedIndex, InsertAtTheFrontOfAQuarterMillionEntries)
{
    CTestFolder folder;
    const std::string path = folder / "L.DAT";
    constexpr int kCount = 250000;
    std::vector<uint8_t> records(static_cast<size_t>(kCount) * 15, 0);  // status, text(9), text(5)
    std::vector<int32_t> entries(kCount);
    for (int r = 0; r < kCount; ++r) {
        uint8_t* record = &records[static_cast<size_t>(r) * 15];
        record[0] = 'N';
        std::snprintf(reinterpret_cast<char*>(record + 1), 9, "b%06d", r);
        entries[static_cast<size_t>(r)] = r;
    }
    WriteFileBytes(path, records);
    WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
    WriteEntries(path + ".IDX", entries);
    CKeyTable<CExactIndex> table(path, false);
    const int added = table.Add();
    table.GetAt(added).SetKey(1, "a");
    const std::vector<int32_t> after = Entries(path + ".IDX");
    ASSERT_EQ(after.size(), static_cast<size_t>(kCount) + 1);
    EXPECT_EQ(after[0], kCount);
    EXPECT_EQ(after[1], 0);
    EXPECT_EQ(after[kCount], kCount - 1);
}

// A table past 32 MB has its keys read through read calls instead of its mapping: the
// same answers, and a new row's key (still in memory) is read from there.
const CSTableColumnDef kLargeRowColumns[] = {
    {kColumnText, 8, 512, ""},
    {kColumnText, 990, 512, ""},
    {0, 0, 0, nullptr},
};

class CLargeRow : public CSSIndexedRecord<CExactIndex> {
public:
    using CSSIndexedRecord::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns() { return kLargeRowColumns; }
    void SetDefaults() { SetKey(1, "new"); }
};

constexpr int kLargeCount = 34000;  // 1001-byte records: 34 MB
constexpr size_t kLargeRecord = 1001;

std::string LargeKey(int n)
{
    char key[9];
    std::snprintf(key, sizeof key, "b%06d", n);
    return key;
}

// Record r holds the key of 2r, the index lists them in that order.
void WriteLargeTable(const std::string& path)
{
    std::vector<uint8_t> records(static_cast<size_t>(kLargeCount) * kLargeRecord, 0);
    std::vector<int32_t> entries(kLargeCount);
    for (int r = 0; r < kLargeCount; ++r) {
        uint8_t* record = &records[static_cast<size_t>(r) * kLargeRecord];
        record[0] = 'N';
        std::memcpy(record + 1, LargeKey(r * 2).c_str(), 7);
        entries[static_cast<size_t>(r)] = r;
    }
    WriteFileBytes(path, records);
    WriteFileBytes(path + ".ver", FromHex("00 20 00 00"));
    WriteEntries(path + ".IDX", entries);
}

TEST(SortedIndex, LargeTableReadsItsKeysThroughTheTableWithTheSameAnswers)
{
    CTestFolder folder;
    const std::string path = folder / "G.DAT";
    constexpr int kCount = kLargeCount;
    WriteLargeTable(path);
    CSSIndexedArray<CLargeRow, CExactIndex> table(path, false);
    struct Case {
        const char* key;
        std::vector<int> records;
    };
    const Case cases[] = {
        {"b000000", {0}}, {"b034000", {17000}}, {"b067998", {33999}},
        {"b000001", {}},  {"a", {}},            {"c", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(*table.GetIndex().Get(), c.key), c.records) << c.key;
    const int added = table.Add();
    table.GetAt(added).SetKey(1, "a");
    table.GetAt(5).SetKey(1, "z");
    const std::vector<int32_t> after = Entries(path + ".IDX");
    ASSERT_EQ(after.size(), static_cast<size_t>(kCount) + 1);
    EXPECT_EQ(after.front(), added);
    EXPECT_EQ(after.back(), 5);
    EXPECT_EQ(Find(*table.GetIndex().Get(), "a"), std::vector<int>{added});
    EXPECT_TRUE(Find(*table.GetIndex().Get(), "b000010").empty());
    EXPECT_TRUE(table.GetIndex()->Verify());
}

// The keys that the searches of a large table keep, first some and then every one, are
// hints only: a key written and a record deleted behind the index, a key changed by
// another object and a pack that numbers the records anew each leave every answer right.
TEST(SortedIndex, KeysKeptForALargeTableNeverAnswerForAChangedFile)
{
    CTestFolder folder;
    const std::string path = folder / "G.DAT";
    WriteLargeTable(path);
    CSSIndexedArray<CLargeRow, CExactIndex> searcher(path, false);
    CSSIndexedArray<CLargeRow, CExactIndex> changer(path, false);
    auto writeBehind = [&](int record, size_t offset, const void* bytes, size_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes, size, static_cast<off_t>(record * kLargeRecord + offset)),
                  static_cast<ssize_t>(size));
        ::close(fd);
    };
    // What the file says: every live record by its key.
    auto expectAnswersOfTheFile = [&](const char* step, int searches) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        std::map<std::string, std::vector<int>> live;
        for (size_t r = 0; r < bytes.size() / kLargeRecord; ++r) {
            const char* record = reinterpret_cast<const char*>(&bytes[r * kLargeRecord]);
            if (record[0] != 'Y')
                live[std::string(record + 1, strnlen(record + 1, 8))].push_back(static_cast<int>(r));
        }
        std::mt19937 random(3);
        for (int i = 0; i < searches; ++i) {
            // Keys that exist and keys between them.
            const std::string key = LargeKey(static_cast<int>(random() % (2 * kLargeCount)));
            const auto it = live.find(key);
            ASSERT_EQ(Find(*searcher.GetIndex().Get(), key), it == live.end() ? std::vector<int>{} : it->second)
                << step << ": " << key;
        }
    };
    expectAnswersOfTheFile("the first searches", 40);
    const std::string moved = LargeKey(201);
    writeBehind(100, 1, moved.c_str(), 7);
    EXPECT_EQ(Find(*searcher.GetIndex().Get(), moved), std::vector<int>{100});
    EXPECT_TRUE(Find(*searcher.GetIndex().Get(), LargeKey(200)).empty());
    // Past the number of searches after which every key is read and kept.
    expectAnswersOfTheFile("after a key written behind the index", 400);
    writeBehind(300, 1, LargeKey(601).c_str(), 7);
    EXPECT_EQ(Find(*searcher.GetIndex().Get(), LargeKey(601)), std::vector<int>{300});
    EXPECT_TRUE(Find(*searcher.GetIndex().Get(), LargeKey(600)).empty());
    writeBehind(500, 0, "Y", 1);
    EXPECT_TRUE(Find(*searcher.GetIndex().Get(), LargeKey(1000)).empty());
    expectAnswersOfTheFile("after a record deleted behind the index", 200);
    changer.GetAt(700).SetKey(1, "c");
    EXPECT_EQ(Find(*searcher.GetIndex().Get(), "c"), std::vector<int>{700});
    EXPECT_TRUE(Find(*searcher.GetIndex().Get(), LargeKey(1400)).empty());
    for (int r = 0; r < 10; ++r)
        changer.GetAt(r).DeleteIndexed();
    EXPECT_EQ(changer.Pack(), 11);
    changer.GetIndex()->Rebuild();
    EXPECT_EQ(Find(*searcher.GetIndex().Get(), "c"), std::vector<int>{689});
    expectAnswersOfTheFile("after a pack", 400);
}

TEST(SortedIndex, InMemoryFormIsSharedSoAnotherObjectsChangesReachTheFile)
{
    CTestFolder folder;
    const std::string path = folder / "1.MBR";
    CKeyTable<CEmailIndex> gui(path, false);
    CKeyTable<CEmailIndex> worker(path, false);
    AddKeys(gui, {"m"});
    {
        gui.GetIndex()->CreateInMem();
        CMemoryIndexRef<CEmailIndex> bulk(gui.GetIndex());
        AddKeys(gui, {"z", "b"});
        AddKeys(worker, {"c"});  // the worker's prospect during the GUI's import
        EXPECT_EQ(Find(*worker.GetIndex().Get(), "z"), (std::vector<int>{1}));
        EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{0}));  // the file waits for the end
    }
    EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{2, 3, 0, 1}));
    EXPECT_EQ(Find(*gui.GetIndex().Get(), "c"), (std::vector<int>{3}));
}

// The in-memory form takes inserts and removals without moving its entries and merges
// them before a search or the write-back: the file it writes must be the one that the
// same changes made one by one on the file give, equal keys (here "a" and "A") included,
// and a search in between must answer the same.
TEST(SortedIndex, BulkChangesWriteTheSameFileAsChangesOneByOne)
{
    CTestFolder folder;
    CKeyTable<CEmailIndex> onFile(folder / "F.MBR", false);
    CKeyTable<CEmailIndex> inMemory(folder / "M.MBR", false);
    const char* keys[] = {"a", "A", "b", "B", "c", "ab", "Ab", ""};
    auto key = [&](unsigned value) { return keys[value % std::size(keys)]; };
    AddKeys(onFile, {"b", "a", "c"});
    AddKeys(inMemory, {"b", "a", "c"});
    std::mt19937 random(5);
    std::vector<bool> deleted(3, false);
    inMemory.GetIndex()->CreateInMem();
    {
        CMemoryIndexRef<CEmailIndex> bulk(inMemory.GetIndex());
        for (int step = 0; step < 600; ++step) {
            const int record = static_cast<int>(random() % deleted.size());
            // A deleted record is neither given a key nor deleted again: a new one is added.
            const unsigned what = deleted[static_cast<size_t>(record)] ? 0 : random() % 10;
            const char* text = key(random());
            if (what < 4)
                deleted.push_back(false);
            else if (what < 9)
                deleted[static_cast<size_t>(record)] = what == 8;
            for (auto* table : {&onFile, &inMemory}) {
                if (what < 4) {
                    table->GetAt(table->Add()).SetKey(1, text);
                } else if (what < 8) {
                    table->GetAt(record).SetKey(1, text);
                } else if (what == 8) {
                    table->GetAt(record).DeleteIndexed();
                }
            }
            if (what == 9 || step % 97 == 0) {
                ASSERT_EQ(Find(*inMemory.GetIndex().Get(), text), Find(*onFile.GetIndex().Get(), text)) << step;
            }
        }
    }
    EXPECT_EQ(Entries(folder / "M.MBR.IDX"), Entries(folder / "F.MBR.IDX"));
    EXPECT_TRUE(inMemory.GetIndex()->Verify());
}

// An e-mail index at whose every step, while armed, another thread flags every object,
// as the GUI's InvalidateAll can at any moment of a worker's change.
bool g_flagBetweenSteps = false;

class CFlaggedMidwayIndex : public CSSIndex<CCompareEmail, 1> {
public:
    CFlaggedMidwayIndex(const CSharedPointer<CSTable>& table, const std::string& path) : CSSIndex(table, path) {}
    void Remove(int record)
    {
        CSSIndexCore::Remove(record);
        FlagFromAnotherThread();
    }
    void Insert(int record)
    {
        CSSIndexCore::Insert(record);
        FlagFromAnotherThread();
    }
    void ChangeKey(int record, const std::function<void()>& writeKey)
    {
        CSSIndexCore::ChangeKey(record, [&] {
            writeKey();
            FlagFromAnotherThread();
        });
        FlagFromAnotherThread();
    }

private:
    static void FlagFromAnotherThread()
    {
        if (g_flagBetweenSteps)
            std::thread([] { InvalidateAll(); }).join();
    }
};

TEST(SortedIndex, WorkerChangeFlaggedHalfwayStillReachesTheIndexWhole)
{
    CTestFolder folder;
    const std::string path = folder / "1.MBR";
    std::thread worker([&] {
        RegisterWorkerThread();
        CKeyTable<CFlaggedMidwayIndex> table(path, false);
        CSafeMutex tableMutex(GetTableMutexName(path));
        AddKeys(table, {"b", "d"});
        auto expectModifiedOnNextCall = [&] {
            try {
                table.GetCount();
                ADD_FAILURE() << "not flagged";
            } catch (const CVekException& e) {
                EXPECT_EQ(e.GetMessage(), "The database has been modified by another application.");
            }
            ValidateAll(tableMutex);
        };
        g_flagBetweenSteps = true;
        EXPECT_NO_THROW(table.GetAt(0).SetKey(1, "e"));  // flagged between the new key and its entry's move
        expectModifiedOnNextCall();
        g_flagBetweenSteps = true;
        int added = -1;
        EXPECT_NO_THROW(added = table.Add());  // flagged while the new row is being entered
        expectModifiedOnNextCall();
        g_flagBetweenSteps = true;
        EXPECT_NO_THROW(table.GetAt(1).DeleteIndexed());
        expectModifiedOnNextCall();
        g_flagBetweenSteps = false;

        EXPECT_EQ(added, 2);
        EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{2, 0}));  // "" and "e"
        EXPECT_EQ(Find(*table.GetIndex().Get(), "e"), (std::vector<int>{0}));
        EXPECT_TRUE(table.GetIndex()->Verify());

        // A table flagged before a change begins is left untouched by it.
        std::thread([] { InvalidateAll(); }).join();
        EXPECT_THROW(table.GetAt(0).SetKey(1, "f"), CVekException);
        ValidateAll(tableMutex);
        EXPECT_EQ(table.GetAt(0).GetString(1), "e");
        EXPECT_EQ(Entries(path + ".IDX"), (std::vector<int32_t>{2, 0}));
    });
    worker.join();
}

TEST(MappedFile, MapsWholeNonEmptyFilesAndWritesBack)
{
    CTestFolder folder;
    const std::string path = folder / "f";
    WriteFileBytes(path, {});
    CMemMapFile mapping;
    EXPECT_FALSE(mapping.Map(path));
    EXPECT_FALSE(mapping.Map(folder / "missing"));
    WriteFileBytes(path, FromHex("01 02 03 04"));
    ASSERT_TRUE(mapping.Map(path));
    EXPECT_EQ(mapping.GetSize(), 4u);
    uint8_t* view = mapping.Lock();
    ASSERT_NE(view, nullptr);
    view[0] = 9;
    mapping.Unlock();
    mapping.Unmap();
    EXPECT_EQ(Hex(ReadFileBytes(path)), "09 02 03 04");
}

}  // namespace
