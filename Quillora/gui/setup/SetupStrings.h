// Numbered texts of the set-up windows: the wizard and its first page and the
// outgoing-server log-in dialog. The dial-up page's delete question (61500) and the repair
// question (62203) are numbered texts that other folders register; they are used here as
// plain texts, so no number is claimed twice.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_ENTER_ACCOUNT_NAME = 62024;
inline constexpr uint32_t IDS_PERIOD_NOT_POSITIVE = 62552;
inline constexpr uint32_t IDS_SETUP_CAPTION = 63120;

inline constexpr Platform::StringTableEntry kSetupStrings[] = {
    {IDS_ENTER_ACCOUNT_NAME, "IDS_ENTER_ACCOUNT_NAME", "Please enter the account name."},
    {IDS_PERIOD_NOT_POSITIVE, "IDS_PERIOD_NOT_POSITIVE", "The period must be an integer greater than zero."},
    {IDS_SETUP_CAPTION, "IDS_SETUP_CAPTION", "Quillora Setup"},
};
inline const Platform::StringTableRegistration kSetupStringsRegistered{kSetupStrings};

inline constexpr const char* kRepairQuestion =
    "The application has not been shut down properly. This may result in some data being in an inconsistent state. "
    "Would you like the application to perform an exhaustive test of the data files?";
