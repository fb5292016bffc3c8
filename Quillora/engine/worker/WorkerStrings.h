// Numbered texts of the worker thread and the processing pass.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

// Gives the worker's log texts their numbers and registers the table that LoadResourceString looks
// them up in. Each entry ties one number to its name and its English text. The worker loads a text
// by number and, where it holds %s, has FormatExceptionMessage fill in the reason.
inline constexpr uint32_t IDS_UNKNOWN_EXCEPTION = 62556;
inline constexpr uint32_t IDS_ERROR_DOWNLOADING = 62630;
inline constexpr uint32_t IDS_ERROR_APPLYING_RULES = 62632;
inline constexpr uint32_t IDS_DATABASE_CHANGED = 62633;
inline constexpr uint32_t IDS_ERROR_REMOVING_MESSAGES = 62634;
inline constexpr uint32_t IDS_ERROR_SENDING = 62635;
inline constexpr uint32_t IDS_ABORTING_WITH_REASON = 63268;
inline constexpr uint32_t IDS_ABORTING = 63269;
inline constexpr uint32_t IDS_ERROR_FOLLOWING_UP = 63506;
inline constexpr uint32_t IDS_DATABASE_CHANGED_FOLLOWING_UP = 63507;

// The unknown-exception text has no line break because it serves as a reason inside another text:
// put into IDS_ABORTING_WITH_REASON it gives "Aborting: An unknown exception occurred." and that
// format ends the line.
inline constexpr Platform::StringTableEntry kWorkerStrings[] = {
    {IDS_UNKNOWN_EXCEPTION, "IDS_UNKNOWN_EXCEPTION", "An unknown exception occurred."},
    {IDS_ERROR_DOWNLOADING, "IDS_ERROR_DOWNLOADING", "An error occurred while downloading the messages: %s\n"},
    // What reaches the rules step's line never comes from a message: the step logs the
    // failures of each message itself, naming it.
    {IDS_ERROR_APPLYING_RULES, "IDS_ERROR_APPLYING_RULES", "An error occurred while applying the rules: %s\n"},
    {IDS_DATABASE_CHANGED, "IDS_DATABASE_CHANGED", "The database has been changed.\n"},
    {IDS_ERROR_REMOVING_MESSAGES, "IDS_ERROR_REMOVING_MESSAGES",
     "An error occurred while removing selected messages: %s\n"},
    {IDS_ERROR_SENDING, "IDS_ERROR_SENDING", "An error occurred while sending the messages: %s\n"},
    {IDS_ABORTING_WITH_REASON, "IDS_ABORTING_WITH_REASON", "Aborting: %s\n"},
    {IDS_ABORTING, "IDS_ABORTING", "Aborting.\n"},
    {IDS_ERROR_FOLLOWING_UP, "IDS_ERROR_FOLLOWING_UP", "An error occurred while following up: %s\n"},
    {IDS_DATABASE_CHANGED_FOLLOWING_UP, "IDS_DATABASE_CHANGED_FOLLOWING_UP",
     "Database changed while following up.\n"},
};
// Being inline, this is one object however many source files include the header, so the table is
// registered once.
inline const Platform::StringTableRegistration kWorkerStringsRegistered{kWorkerStrings};
