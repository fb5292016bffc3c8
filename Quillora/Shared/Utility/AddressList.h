// E-mail addresses and address lists as people write them in mail headers.
//
// One address is either written as a name plus the address in angle brackets
// ("Jane Roe" <jane@example.com>, Jane <jane@example.com>, <jane@example.com> (Jane)) or
// the bare address with an optional comment or quoted name (jane@example.com (Jane Roe)).
// A list separates addresses with "," or ";" outside double quotes. Input is received
// mail: nothing here throws or reads outside the text, whatever it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The display part from position up to the first "<" after it: a quoted string or
// comment standing there first (end after it), else the whole part trimmed (end at the
// "<" or the text's length). False at or beyond the text's end or when only white space
// remains.
bool ParseDisplayPart(std::string_view text, int position, int* end, std::string* value = nullptr);

// [display part] <address> [display part when none stood before]. Without a closing ">"
// the address is the rest of the text from "<" on. False when no "<" follows the display
// part.
bool ParseAngleAddress(std::string_view text, int position, int* end, std::string* address = nullptr,
                       std::string* displayName = nullptr);

// [quoted string or comment] address [quoted string or comment]. False only for a
// position outside the text or nothing but white space from there.
bool ParseBareAddress(std::string_view text, int position, int* end, std::string* address = nullptr,
                      std::string* displayName = nullptr);

// The address part, trimmed; "(none)" when it is empty.
std::string GetEmailAddress(std::string_view addressText);
// The display name, trimmed; "" when there is none.
std::string GetDisplayName(std::string_view addressText);
// The display name, else the settings' substitute name, else the address before "@".
std::string GetFriendlyName(std::string_view addressText);

// Cuts out the item that begins at start; it ends at the first "," or ";" found outside a
// quoted part (backslashes escape nothing here). The result is the position just past that
// separator, or the length of the list when the item is the final one. An empty list, or a
// start beyond its end, gives -1 and an empty item.
int NextAddressListItem(std::string_view list, int start, std::string* item);
// The first item of the list.
std::string GetFirstAddress(std::string_view list);
// The address part of each item of the list, in order; items without one are left out.
std::vector<std::string> GetEmailAddresses(std::string_view list);

// A list passes if it is not empty and every item has a non-empty address containing "@",
// a "." at or after the "@", and no blank, tab or line feed.
bool IsValidAddressList(std::string_view list);
