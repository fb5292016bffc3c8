// Whether a text is an address that mail can go to, and whether it names a server.
//
// One check serves every place that is about to write to an address (the engine's
// replies, confirmations and follow-ups, the prospect dialog, the prospect import), so a
// prospect the windows accept is one the engine can mail, and a header from received mail
// that only mentions an address (group syntax, a route, a quoted local part that the
// address reader splits off) never becomes a recipient.
//
// The accepted form is RFC 5321's Mailbox with a dot-string local part: atoms of
// letters, digits and !#$%&'*+-/=?^_`{|}~ joined by single dots, "@", then a domain of
// letter-digit-hyphen labels (a label neither starts nor ends with a hyphen) or an
// address literal ([192.0.2.1], [IPv6:2001:db8::1]). Nothing else is allowed: no blank,
// no control or 8-bit character, no quotes, brackets or separators, at most 64 octets
// before the "@", 255 after it and 254 in all. The text is taken as it stands (callers
// trim first where a user typed it).
#pragma once

#include <string_view>

bool IsMailboxAddress(std::string_view address);

// A host name (letter-digit-hyphen labels, an optional final dot) or an IPv4 or IPv6
// address, as a connection to a server takes it.
bool IsHostNameOrAddress(std::string_view name);
