// Byte-level helpers of the table file format: stored column widths, record sizes and
// the little-endian 32-bit numbers that every integer of the files is.
#pragma once

#include "Quillora/store/TableFile.h"

#include <cstdint>

inline uint32_t LoadLE32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void StoreLE32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

inline int32_t StoredColumnWidth(const CSTableColumnDef& def)
{
    switch (def.type) {
    case kColumnText:
        return def.size + 1;
    case kColumnBinary:
        return def.size;
    default:  // memo offsets, counters and unknown types
        return 4;
    }
}

// 1 (the status byte) plus the widths of the columns that the version includes.
inline int32_t TableRecordSize(const CSTableColumnDef* schema, uint32_t version)
{
    int32_t size = 1;
    for (int i = 0; schema[i].size != 0; ++i)
        if (schema[i].minimumVersion <= static_cast<int32_t>(version))
            size += StoredColumnWidth(schema[i]);
    return size;
}
