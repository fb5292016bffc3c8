// Fixtures shared by the table tests, the crash tests and their child process: the
// schemas, and records of the older layout that an upgrade starts from.
#pragma once

#include "Quillora/store/TableFile.h"
#include "StoreTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Version 0x700 files lack column 2, which stands between older columns.
inline const CSTableColumnDef kUpgradeSchema[] = {
    {kColumnText, 10, 512, ""},
    {kColumnText, 5, 0x800, "new"},
    {kColumnCounter, 4, 512, ""},
    {kColumnMemo, 4, 0x600, ""},
    {0, 0, 0, nullptr},
};

// A record of the 0x700 layout of kUpgradeSchema: status, text(11), counter, memo.
inline std::vector<uint8_t> OldLayoutRecord(char status, const std::string& text, uint32_t counter, int32_t memo)
{
    std::vector<uint8_t> record(20, 0);
    record[0] = static_cast<uint8_t>(status);
    for (size_t i = 0; i < text.size() && i < 10; ++i)
        record[1 + i] = static_cast<uint8_t>(text[i]);
    for (int i = 0; i < 4; ++i) {
        record[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(counter >> (8 * i));
        record[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(memo) >> (8 * i));
    }
    return record;
}

// Three records of the 0x700 layout (alpha with "hello", beta deleted, gamma with
// "world"). A block that no record names comes first in ".dat1", so an upgraded store
// lays the texts out at other offsets than the old one.
inline void WriteOldTableWithShiftedMemos(const std::string& path)
{
    std::vector<uint8_t> records;
    for (const auto& record : {OldLayoutRecord('N', "alpha", 7, 11), OldLayoutRecord('Y', "beta", 8, -1),
                               OldLayoutRecord('N', "gamma", 9, 24)})
        records.insert(records.end(), record.begin(), record.end());
    WriteFileBytes(path, records);
    WriteFileBytes(path + ".ver", FromHex("00 07 00 00"));
    WriteFileBytes(path + ".dat1", FromHex("03 00 00 00 00 00 00 00 00 00 00"
                                           "05 00 00 00 05 00 00 00 68 65 6c 6c 6f"    // "hello"
                                           "05 00 00 00 05 00 00 00 77 6f 72 6c 64"));  // "world"
}

inline const CSTableColumnDef kMemoRecordSchema[] = {
    {kColumnText, 10, 512, ""},
    {kColumnMemo, 4, 512, ""},
    {0, 0, 0, nullptr},
};

inline const char* const kCrashGrownMemo = "a memo text that no longer fits its old block";

// The columns that a file of the version lays out, each made a column of the oldest
// layout: a table of these written today is byte for byte a file of that version.
// numbers (when given) receives the schema position of each.
inline std::vector<CSTableColumnDef> LayoutOfVersion(const CSTableColumnDef* schema, uint32_t version,
                                                     std::vector<int>* numbers = nullptr)
{
    std::vector<CSTableColumnDef> older;
    for (int i = 0; schema[i].size != 0; ++i) {
        if (schema[i].minimumVersion > static_cast<int32_t>(version))
            continue;
        older.push_back(schema[i]);
        older.back().minimumVersion = 0x200;
        if (numbers)
            numbers->push_back(i + 1);
    }
    older.push_back({0, 0, 0, nullptr});
    return older;
}

// Writes the version file of a table; none removes it.
inline void SetVersionFile(const std::string& path, std::optional<uint32_t> version)
{
    if (!version) {
        std::filesystem::remove(path + ".ver");
        return;
    }
    std::vector<uint8_t> bytes(4);
    for (size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(*version >> (8 * i));
    WriteFileBytes(path + ".ver", bytes);
}
