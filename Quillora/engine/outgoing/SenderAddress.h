// The sender of the message in hand as the current data fields describe it (the rule loop
// sets them from the message, its parse fields may change them), with the message's From
// as the fall-back. A missing From reads as "(none)", which counts as no address.
#pragma once

#include <string>
#include <string_view>

class CMimeMessage;

// The field Email trimmed; when empty, the first From address ("(none)" when none).
std::string GetSenderEmail(const CMimeMessage& message);
// The field Name trimmed; when empty, First-Name and Last-Name joined by a blank.
std::string GetSenderName(const CMimeMessage& message);
// The sender as one mailbox: quoted name and address, or the address alone in brackets.
std::string FormatSenderAddress(const CMimeMessage& message);
// An address that can be written to: not empty and not "(none)".
bool IsSenderAddress(std::string_view address);
