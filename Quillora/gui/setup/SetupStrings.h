// Numbered texts of the set-up windows: the wizard and its first page, the dial-up page,
// the outgoing-server log-in dialog and the repair question.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_DELETE_SELECTION_QUESTION = 61500;
inline constexpr uint32_t IDS_ENTER_ACCOUNT_NAME = 62024;
inline constexpr uint32_t IDS_ASK_REPAIR = 62203;
inline constexpr uint32_t IDS_PERIOD_NOT_POSITIVE = 62552;
inline constexpr uint32_t IDS_SETUP_CAPTION = 63120;

inline constexpr Platform::StringTableEntry kSetupStrings[] = {
    {IDS_DELETE_SELECTION_QUESTION, "IDS_DELETE_SELECTION_QUESTION", "Are you sure you want to delete the selection?"},
    {IDS_ENTER_ACCOUNT_NAME, "IDS_ENTER_ACCOUNT_NAME", "Please enter the account name."},
    {IDS_ASK_REPAIR, "IDS_ASK_REPAIR",
     "The application has not been shut down properly. This may result in some data being in an inconsistent "
     "state. Would you like the application to perform an exhaustive test of the data files?"},
    {IDS_PERIOD_NOT_POSITIVE, "IDS_PERIOD_NOT_POSITIVE", "The period must be an integer greater than zero."},
    {IDS_SETUP_CAPTION, "IDS_SETUP_CAPTION", "Quillora Setup"},
};
inline const Platform::StringTableRegistration kSetupStringsRegistered{kSetupStrings};
