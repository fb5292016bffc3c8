// Numbered texts of the send step.
#pragma once

#include <cstdint>

#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_SENDING_THROUGH_SMTP_SERVER = 62586;

inline constexpr Platform::StringTableEntry kSendStrings[] = {
    {IDS_SENDING_THROUGH_SMTP_SERVER, "IDS_SENDING_THROUGH_SMTP_SERVER",
     "Sending messages for autoresponder \"%s\" using SMTP server \"%s\".\n"},
};
// Being inline, this is one object for the whole program, so its constructor runs once however
// many sources include the header.
inline const Platform::StringTableRegistration kSendStringsRegistered{kSendStrings};
