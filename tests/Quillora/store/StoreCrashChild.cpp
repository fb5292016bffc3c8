// A child process for the crash tests: runs one table operation and kills itself with
// SIGKILL at the n-th time it reaches the named step of that operation.
//
//   store_crash_child upgrade <table path> <step> <n>   opens an old table for writing
//   store_crash_child memo <table path> <step> <n>      grows the memo of record 0
//   store_crash_child pack <table path> <step> <n>      packs a table with memo columns
#include "UpgradeFixtures.h"
#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TableFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* g_step = "";
int g_remaining = 0;

void KillAtStep(const char* step)
{
    if (std::strcmp(step, g_step) == 0 && --g_remaining == 0)
        std::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::string mode = argv[1];
    const std::string path = argv[2];
    g_step = argv[3];
    g_remaining = std::atoi(argv[4]);
    SetStoreFaultHook(&KillAtStep);
    CSTable table;
    if (mode == "upgrade")
        return table.Open(path, kUpgradeSchema, false, true) ? 0 : 3;
    if (mode == "memo") {
        if (!table.Open(path, kMemoRecordSchema, false, true))
            return 3;
        table.SetCurrent(0);
        table.SetString(2, kCrashGrownMemo);
        return 0;
    }
    if (mode == "pack") {
        if (!table.Open(path, kMemoRecordSchema, false, true))
            return 3;
        table.Pack();
        return 0;
    }
    return 2;
}
