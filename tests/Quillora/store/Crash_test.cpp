// A process killed in the middle of a table upgrade or of a memo rewrite leaves files
// that the next open reads with every record intact.
#include "UpgradeExpectations.h"
#include "UpgradeFixtures.h"
#include "Quillora/store/TableFile.h"
#include "StoreTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Each test prepares a table in a fresh folder, lets a child process work on it until SIGKILL ends
// the child at a named step, then opens the files again here and checks the records. Where a table
// object prepares the files, its scope ends before the child starts, and KilledAt waits for the
// child's end, so the two processes do not work on the files at once. The memo test also reads the
// raw files, since an overlap between free and used blocks would not show through the table until
// a later write.
extern char** environ;

namespace {

// Runs the child; true when it died by SIGKILL at its step.
bool KilledAt(const std::string& mode, const std::string& path, const std::string& step, int occurrence)
{
    const std::string n = std::to_string(occurrence);
    // The child takes mode, path, step and occurrence in this order, after its own path as
    // argv[0]; the null pointer ends the list, as posix_spawn requires.
    const char* args[] = {STORE_CRASH_CHILD, mode.c_str(), path.c_str(), step.c_str(), n.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, STORE_CRASH_CHILD, nullptr, nullptr, const_cast<char**>(args), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that runs to its end without meeting the step exits normally and gives false, so a
    // misspelt step or too high an occurrence fails the test instead of passing without a crash.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(Crash, UpgradeKilledAtEveryStepReopensWithEveryRecord)
{
    struct Step {
        const char* name;
        int occurrence;
    };
    // The occurrence picks one pass through a step that is met repeatedly: {"upgrade-record", 3}
    // dies at the third meeting, after two were let through.
    const Step steps[] = {
        {"upgrade-keep-file", 2}, {"upgrade-kept", 1},
        {"upgrade-record", 1},    {"upgrade-record", 3},    {"upgrade-built", 1},
        {"upgrade-marker", 1},    {"upgrade-companion", 1}, {"upgrade-companion", 2},
        {"upgrade-companion", 3}, {"upgrade-table", 1},     {"upgrade-version", 1},
        {"upgrade-cleanup", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.name) + " #" + std::to_string(step.occurrence));
        CTestFolder folder;
        const std::string path = folder / "1.MBR";
        WriteOldTableWithShiftedMemos(path);
        // Read before the child runs, because the upgrade replaces this file; the kept copy is
        // compared with these bytes at the end.
        const std::vector<uint8_t> original = ReadFileBytes(path);
        ASSERT_TRUE(KilledAt("upgrade", path, step.name, step.occurrence));
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kUpgradeSchema, false, true));
            ExpectUpgradedRecords(table);
        }
        for (const char* leftover : {".new", ".new.ver", ".new.dat1", ".new.dat2", ".upgrade", ".ver.tmp",
                                     ".before-upgrade.tmp", ".before-upgrade-2"})
            EXPECT_FALSE(FileExists(path + leftover)) << leftover;
        // The files as they were, kept once however often the upgrade began.
        EXPECT_EQ(ReadFileBytes(path + ".before-upgrade/1.MBR"), original);
    }
}

struct Block {
    int64_t offset;
    int64_t end;
};

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value;
    // Copied rather than cast, since the offsets in these files need not be aligned for an
    // int32_t. The caller must make sure that four bytes follow at.
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

TEST(Crash, MemoRewriteKilledBetweenItsStepsNeverLeavesARecordOnAFreeBlock)
{
    for (const char* step : {"memo-written", "memo-stored"}) {
        SCOPED_TRACE(step);
        CTestFolder folder;
        const std::string path = folder / "1.MBR";
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
            for (const char* memo : {"short", "other"}) {
                table.Append();
                table.SetString(2, memo);
            }
        }
        ASSERT_TRUE(KilledAt("memo", path, step, 1));

        CSTable table;
        ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
        table.SetCurrent(0);
        const std::string first = table.GetString(2);
        // Either text is right, depending on whether the record already named the new block when
        // the child died; a mixed or empty text is not.
        EXPECT_TRUE(first == "short" || first == kCrashGrownMemo) << first;
        table.SetCurrent(1);
        EXPECT_EQ(table.GetString(2), "other");

        // No free block overlaps a block that a record names.
        const std::vector<uint8_t> records = ReadFileBytes(path);
        const std::vector<uint8_t> data = ReadFileBytes(path + ".dat1");
        const std::vector<uint8_t> free = ReadFileBytes(path + ".dat2");
        std::vector<Block> used;
        for (size_t r = 0; r + 15 < records.size() + 1; r += 16) {
            // Records are 16 bytes long and the memo's block offset fills the last four, so record
            // 1 has it at byte 28. A negative offset names no block, while 0 is a real position.
            const int32_t offset = Int32At(records, r + 12);
            if (offset >= 0)
                used.push_back({offset, offset + 8 + Int32At(data, static_cast<size_t>(offset))});
        }
        for (size_t f = 0; f + 13 <= free.size(); f += 13) {
            if (free[f] == 'Y')
                continue;
            const int64_t start = Int32At(free, f + 3);
            const int64_t end = start + 8 + Int32At(free, f + 8);
            // Both ranges exclude their end, so blocks may touch: a free block from 20 to 40
            // beside a used one starting at 40 passes, but one ending at 41 fails.
            for (const Block& block : used)
                EXPECT_TRUE(end <= block.offset || start >= block.end) << "free block at " << start;
        }

        // Later writes that reuse free space leave both records alone.
        for (const char* memo : {"x", "yy", "zzzzz", "a longer one"}) {
            table.Append();
            table.SetString(2, memo);
        }
        table.SetCurrent(0);
        EXPECT_EQ(table.GetString(2), first);
        table.SetCurrent(1);
        EXPECT_EQ(table.GetString(2), "other");
    }
}

TEST(Crash, PackKilledBeforeOrAfterItsRenameLeavesEveryLiveRecordOnce)
{
    for (const char* step : {"pack-written", "pack-renamed"}) {
        SCOPED_TRACE(step);
        CTestFolder folder;
        const std::string path = folder / "1.RUL";
        {
            CSTable table;
            ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
            for (int i = 0; i < 40; ++i) {
                table.Append();
                table.SetString(1, "r" + std::to_string(i));
                table.SetString(2, "memo of " + std::to_string(i));
                // Only rows 1, 4, 7 and so on up to 37 stay live, which makes 13 of the 40.
                if (i % 3 != 1)
                    table.MarkDeleted();
            }
        }
        ASSERT_TRUE(KilledAt("pack", path, step, 1));
        // Once renamed, the packed file must no longer exist under its temporary name. After
        // "pack-written" it may still be there, and the open below has to remove it.
        EXPECT_FALSE(FileExists(path + ".pack") && std::string(step) == "pack-renamed");
        CSTable table;
        ASSERT_TRUE(table.Open(path, kMemoRecordSchema, false, true));
        EXPECT_FALSE(FileExists(path + ".pack"));
        // A kill before the rename leaves the deleted rows in the table, so packing again brings
        // both cases to the same 13 rows.
        table.Pack();
        ASSERT_EQ(table.GetRecordCount(), 13);
        for (int r = 0; r < 13; ++r) {
            table.SetCurrent(r);
            // Packing keeps the order, so row r holds the r-th survivor: row 0 is "r1" and row 12
            // is "r37".
            const int i = 3 * r + 1;
            EXPECT_EQ(table.GetString(1), "r" + std::to_string(i));
            EXPECT_EQ(table.GetString(2), "memo of " + std::to_string(i));
        }
    }
}

}  // namespace
