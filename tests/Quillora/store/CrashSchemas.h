// The column schemas shared by the crash tests and their child process.
#pragma once

#include "Quillora/store/TableFile.h"

// Version 0x700 files lack column 2, which stands between older columns.
inline const CSTableColumnDef kCrashUpgradeSchema[] = {
    {kColumnText, 10, 512, ""},
    {kColumnText, 5, 0x800, "new"},
    {kColumnCounter, 4, 512, ""},
    {kColumnMemo, 4, 0x600, ""},
    {0, 0, 0, nullptr},
};

inline const CSTableColumnDef kCrashMemoSchema[] = {
    {kColumnText, 10, 512, ""},
    {kColumnMemo, 4, 512, ""},
    {0, 0, 0, nullptr},
};

inline const char* const kCrashGrownMemo = "a memo text that no longer fits its old block";
