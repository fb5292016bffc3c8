// A GUI-like thread and a worker thread change and read the same tables at once, with
// InvalidateAll after the GUI's changes and ValidateAll at the start of each worker pass.
// Afterwards the files are whole: every index lists exactly the live records in order,
// every memo reads back, no counter number was handed out twice. Run it under
// ThreadSanitizer with -DQUILLORA_TSAN=ON.
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/IndexedTable.h"
#include "Quillora/store/UidlStore.h"
#include "StoreTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// Column numbers count from 1 in the calls below: 1 is the address used as key, 2 the counter, 3
// the memo. The row with size 0 ends the list.
const CSTableColumnDef kProspectColumns[] = {
    {kColumnText, 40, 512, ""},
    {kColumnCounter, 4, 512, ""},
    {kColumnMemo, 4, 512, ""},
    {0, 0, 0, nullptr},
};

class CProspectIndex : public CSSIndex<CCompareEmail, 1> {
public:
    CProspectIndex(const CSharedPointer<CSTable>& table, const std::string& path) : CSSIndex(table, path) {}
};

class CProspectRow : public CSSIndexedRecord<CProspectIndex> {
public:
    using CSSIndexedRecord::CSSIndexedRecord;
    static const CSTableColumnDef* GetColumns() { return kProspectColumns; }
    void SetDefaults() { SetKey(1, "Enter an email here"); }
};

using CProspects = CSSIndexedArray<CProspectRow, CProspectIndex>;

// The message text is all that tells this expected collision from a real failure, so it must match
// exactly. Anything else is rethrown out of the thread function, which ends the program.
bool IsModifiedError(const CVekException& e)
{
    return e.GetMessage() == "The database has been modified by another application.";
}

TEST(Stress, GuiAndWorkerChangeTheSameTables)
{
    CTestFolder folder;
    const std::string prospects = folder / "1.MBR";
    const std::string uidls = folder / "UIDL.DAT";
    constexpr int kGuiRounds = 120;
    std::atomic<bool> guiDone{false};
    std::atomic<int> abandonedPasses{0};
    std::atomic<int> passes{0};

    // The worker opens its own table and store objects on the same paths, so the threads meet
    // through the files and locks, not through a shared object.
    std::thread worker([&] {
        RegisterWorkerThread();
        CProspects table(prospects, false);
        CUidlStore store(uidls, false);
        CSafeMutex tableMutex(GetTableMutexName(prospects));
        int n = 0;
        int passesAfterGui = 0;  // a few undisturbed passes at the end
        while (passesAfterGui < 3) {
            // Tested before the pass, so the three counted passes each start after the last GUI
            // round.
            if (guiDone.load())
                ++passesAfterGui;
            ValidateAll(tableMutex);
            ++passes;
            try {
                // n advances only when an iteration completes. If adding record 7 throws, the next
                // pass starts at 7 again, and the Contains check keeps "uid7" from being added
                // twice.
                for (int i = 0; i < 5; ++i, ++n) {
                    const std::string uid = "uid" + std::to_string(n);
                    if (!store.Contains(uid))
                        store.GetAt(store.AddRecord()).SetUidl(uid);
                    // Held for one record only: the GUI can get in between two records, but cannot
                    // pack and renumber rows between Add and the two writes that use its number.
                    Platform::NamedMutexLock lock(table.GetMutex());
                    const int record = table.Add();
                    table.GetAt(record).SetKey(1, "worker" + std::to_string(n) + "@example.com");
                    table.GetAt(record).SetString(3, std::string(static_cast<size_t>(n % 50), 'w'));
                }
                // These reads run without the lock, so the count can be outdated by a pack; the
                // resulting modified error just abandons the pass.
                const int count = table.GetCount();
                for (int r = 0; r < count; r += 7)
                    table.GetAt(r).GetString(3);
                std::vector<int> found;
                table.GetIndex()->FindAll("gui1@example.com", found);
            } catch (const CVekException& e) {
                if (!IsModifiedError(e))
                    throw;
                ++abandonedPasses;
            }
        }
    });

    {
        CProspects table(prospects, false);
        for (int round = 0; round < kGuiRounds; ++round) {
            Platform::NamedMutexLock lock(table.GetMutex());
            if (round % 10 == 0) {
                table.GetIndex()->CreateInMem();
                // Lives to the end of this block, so it spans all ten adds. Round 10 adds bulk100
                // to bulk109.
                CMemoryIndexRef<CProspectIndex> bulk(table.GetIndex());
                for (int i = 0; i < 10; ++i)
                    table.GetAt(table.Add()).SetKey(1, "bulk" + std::to_string(round * 10 + i) + "@example.com");
            }
            const int record = table.Add();
            table.GetAt(record).SetKey(1, "gui" + std::to_string(round) + "@example.com");
            table.GetAt(record).SetString(3, std::string(static_cast<size_t>(round % 70), 'g'));
            if (round % 3 == 0)
                table.GetAt(record / 2).DeleteIndexed();
            // True in rounds 24, 49, 74 and 99. Packing shifts record numbers, so the index is
            // rebuilt before the lock is released.
            if (round % 25 == 24) {
                table.Pack();
                table.GetIndex()->Rebuild();
            }
            InvalidateAll();
        }
        guiDone = true;
    }
    worker.join();
    EXPECT_GT(passes.load(), 0);

    // Both threads' objects are closed by now, so the checks start from freshly opened files.
    CProspects table(prospects, false);
    EXPECT_TRUE(table.GetIndex()->Verify());
    std::set<int> numbers;
    int fromWorker = 0;
    const int count = table.GetCount();
    for (int r = 0; r < count; ++r) {
        CProspectRow row = table.GetAt(r);
        fromWorker += row.GetString(1).rfind("worker", 0) == 0 ? 1 : 0;
        EXPECT_TRUE(numbers.insert(row.GetInt(2)).second) << "number given twice: " << row.GetInt(2);
        const std::string memo = row.GetString(3);
        // Each memo was written as one repeated letter, so "ggw" would reveal mixed writes. An
        // empty memo passes.
        EXPECT_TRUE(memo.find_first_not_of(memo.empty() ? 'x' : memo[0]) == std::string::npos) << memo;
    }
    EXPECT_GT(fromWorker, 0);
    EXPECT_FALSE(table.GetTable().IsInvalid());
    CUidlStore store(uidls, false);
    EXPECT_TRUE(store.GetIndex()->Verify());
}

}  // namespace
