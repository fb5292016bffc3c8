// Numbered texts of the main program's dial-up control. The controller has its own table
// (Pelorn/PelornStrings.h); the numbers of the two overlap and mean different texts.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

// Numbers the main program's dial-up messages and controller command lines and registers their
// texts in one table. Callers pass a number to LoadResourceString and fill in the placeholders of
// the text they get. A number, its row and the caller's arguments therefore have to change
// together.
inline constexpr uint32_t IDS_RAS_ENUM_FAILED = 62500;
inline constexpr uint32_t IDS_RAS_CREATE_FAILED = 62501;
inline constexpr uint32_t IDS_RAS_EDIT_FAILED = 62502;
inline constexpr uint32_t IDS_RAS_DELETE_FAILED = 62505;
inline constexpr uint32_t IDS_DIAL_COMMAND = 62674;
inline constexpr uint32_t IDS_HANGUP_COMMAND = 62675;
inline constexpr uint32_t IDS_CONNECTED_COMMAND = 62676;
inline constexpr uint32_t IDS_DIALER_START_FAILED = 62677;
inline constexpr uint32_t IDS_DIALER_TIMED_OUT = 62678;
inline constexpr uint32_t IDS_DIALER_STOPPED_FOR_EXIT = 62679;

// The phonebook texts take the code first and the description second, as ThrowPhonebookError feeds
// them to boost::format: code 2 with "x" ends in "(2) x". Another count of placeholders makes the
// formatting itself throw.
inline constexpr Platform::StringTableEntry kDialUpStrings[] = {
    {IDS_RAS_ENUM_FAILED, "IDS_RAS_ENUM_FAILED", "Failed to enumerate the RAS connections : (%i) %s"},
    {IDS_RAS_CREATE_FAILED, "IDS_RAS_CREATE_FAILED", "Failed to create a RAS connection : (%i) %s"},
    {IDS_RAS_EDIT_FAILED, "IDS_RAS_EDIT_FAILED", "An error occurred while editing a RAS connection : (%i) %s"},
    {IDS_RAS_DELETE_FAILED, "IDS_RAS_DELETE_FAILED", "An error occurred while editing a RAS connection : (%i) %s"},
    {IDS_DIAL_COMMAND, "IDS_DIAL_COMMAND", "Pelorn.vek -dial \"%s\""},
    {IDS_HANGUP_COMMAND, "IDS_HANGUP_COMMAND", "Pelorn.vek -hangup \"%s\""},
    {IDS_CONNECTED_COMMAND, "IDS_CONNECTED_COMMAND", "Pelorn.vek -connected"},
    {IDS_DIALER_START_FAILED, "IDS_DIALER_START_FAILED", "Failed to start the RAS module. "},
    {IDS_DIALER_TIMED_OUT, "IDS_DIALER_TIMED_OUT", "The dial-up controller did not finish in time and was stopped."},
    {IDS_DIALER_STOPPED_FOR_EXIT, "IDS_DIALER_STOPPED_FOR_EXIT",
     "The dial-up controller was stopped because the program is closing."},
};
// Being inline, this is one object however many sources include the header, so its constructor
// runs once.
inline const Platform::StringTableRegistration kDialUpStringsRegistered{kDialUpStrings};
