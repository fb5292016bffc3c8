// Numbered texts of the follow-up step and of the follow-up names the prospect pages show.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_FOLLOWUP_NONE = 63505;
inline constexpr uint32_t IDS_FOLLOWING_UP = 63508;
// Stored in a prospect's last follow-up column: it is data and never changes.
inline constexpr uint32_t IDS_FOLLOWUP_STOP = 63519;
inline constexpr uint32_t IDS_FOLLOWUP_STOPPED = 63520;

inline constexpr Platform::StringTableEntry kFollowUpStrings[] = {
    {IDS_FOLLOWUP_NONE, "IDS_FOLLOWUP_NONE", "(none)"},
    {IDS_FOLLOWING_UP, "IDS_FOLLOWING_UP", "Following up %s with message \"%s\".\n"},
    {IDS_FOLLOWUP_STOP, "IDS_FOLLOWUP_STOP", "STOP"},
    {IDS_FOLLOWUP_STOPPED, "IDS_FOLLOWUP_STOPPED", "(stopped)"},
};
inline const Platform::StringTableRegistration kFollowUpStringsRegistered{kFollowUpStrings};
