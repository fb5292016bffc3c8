// Texts that several windows show.
#pragma once

#include "Platform/StringTable.h"

// Registers the delete-selection question in the string table; being inline, the registration
// object exists once across all including sources.
inline constexpr uint32_t IDP_DELETE_SELECTION = 61500;
inline constexpr Platform::StringTableEntry kCommonGuiStrings[] = {
    {IDP_DELETE_SELECTION, "IDP_DELETE_SELECTION", "Are you sure you want to delete the selection?"},
};
inline const Platform::StringTableRegistration kCommonGuiStringsRegistered{kCommonGuiStrings};
