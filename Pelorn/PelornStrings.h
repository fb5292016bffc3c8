// The controller's own numbered texts. The main program has another table whose numbers
// overlap these with other texts, so the two are never registered in one process.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_PELORN_ENUM_FAILED = 62501;
inline constexpr uint32_t IDS_PELORN_DIAL_FAILED = 62504;
inline constexpr uint32_t IDS_PELORN_HANGUP_FAILED = 62505;

inline constexpr Platform::StringTableEntry kPelornStrings[] = {
    {IDS_PELORN_ENUM_FAILED, "IDS_PELORN_ENUM_FAILED", "Failed to enumerate the RAS connections : (%i) %s"},
    {IDS_PELORN_DIAL_FAILED, "IDS_PELORN_DIAL_FAILED", "Failed to dial the RAS connection %s : (%i) %s"},
    {IDS_PELORN_HANGUP_FAILED, "IDS_PELORN_HANGUP_FAILED", "Failed to hang up the RAS connection : (%i) %s"},
};
inline const Platform::StringTableRegistration kPelornStringsRegistered{kPelornStrings};
