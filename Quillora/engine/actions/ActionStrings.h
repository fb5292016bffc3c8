// Numbered texts of the rule actions.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

// Numbers the texts that rule actions write and ties each number to its name and wording in one
// table, which is then handed to the string table. Callers pass only the number, as
// AddSenderAsProspect does with IDS_ADDING_PROSPECT.
inline constexpr uint32_t IDS_RULE_DISABLED = 63259;
inline constexpr uint32_t IDS_MARKING_FOR_REMOVAL = 63260;
inline constexpr uint32_t IDS_ADDING_PROSPECT = 63261;
inline constexpr uint32_t IDS_CANNOT_CONVERT_TO_TEXT = 63274;
inline constexpr uint32_t IDS_CANNOT_STRIP_ATTACHMENTS = 63275;
inline constexpr uint32_t IDS_CANNOT_MAKE_WIRELESS = 63276;
inline constexpr uint32_t IDS_FORWARDING_TO_SUBSCRIBERS = 63277;

// An entry's "%s" must match what its callers pass: IDS_ADDING_PROSPECT gets one C string, the
// address. Change wording and callers together.
inline constexpr Platform::StringTableEntry kActionStrings[] = {
    {IDS_RULE_DISABLED, "IDS_RULE_DISABLED", "This rule has been disabled and so is now ignored.\n"},
    {IDS_MARKING_FOR_REMOVAL, "IDS_MARKING_FOR_REMOVAL", "Marking message \"%s\" for removal from the server.\n"},
    {IDS_ADDING_PROSPECT, "IDS_ADDING_PROSPECT", "Adding %s to the prospects list.\n"},
    {IDS_CANNOT_CONVERT_TO_TEXT, "IDS_CANNOT_CONVERT_TO_TEXT",
     "The message cannot be converted to text/plain format.\n"},
    {IDS_CANNOT_STRIP_ATTACHMENTS, "IDS_CANNOT_STRIP_ATTACHMENTS",
     "Failed while trying to strip binary attachments from the message.\n"},
    {IDS_CANNOT_MAKE_WIRELESS, "IDS_CANNOT_MAKE_WIRELESS", "The message cannot be made wireless-device compatible.\n"},
    {IDS_FORWARDING_TO_SUBSCRIBERS, "IDS_FORWARDING_TO_SUBSCRIBERS", "Forwarding the message to the subscribers.\n"},
};
// Being inline, this is one object however many sources include the header; a plain const would
// give each source its own.
inline const Platform::StringTableRegistration kActionStringsRegistered{kActionStrings};
