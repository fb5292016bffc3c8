// Addresses and display names on their way into the address headers of an outgoing
// message. Names and addresses often come from received mail; the program's own readers
// (the send daemon's recipient list, the blocked test) split an address list at "," and
// ";" outside double quotes and know no backslash escapes, so a name must never carry a
// double quote or a backslash, and an address none of the separators.
#pragma once

#include <string>
#include <string_view>

// Not empty, not "(none)", and free of CR, LF, NUL, ",", ";", "<" and ">".
bool IsSafeAddress(std::string_view address);
// An RFC 5322 quoted string of the name: double quotes become single quotes, backslashes
// are dropped and line breaks, tabs and NULs become blanks, so the quotes close where they
// should. The header layer turns a name with 8-bit text into an RFC 2047 word on writing.
std::string QuoteDisplayName(std::string_view name);
// "\"name\" <address>", or "<address>" for an empty name.
std::string FormatMailbox(std::string_view name, std::string_view address);
// The number of items of an address list (",", ";" outside double quotes).
int CountAddressListItems(std::string_view list);
// Every item of the list has a safe address.
bool AreSafeAddresses(std::string_view list);
// Every item of the list has an address mail can go to (IsMailboxAddress, which implies
// a safe one): the test for recipients.
bool AreMailboxes(std::string_view list);
