// Encoding of address header values (From, To, Reply-To, CC, BCC): only each mailbox's
// display name or comment becomes an encoded word. The address and the separators stay
// as written, because an address inside an encoded word is invalid and strict servers
// refuse such mail.
//
// Decoding is the mirror: the addresses and separators are those of the value as it
// was received. An encoded word is one word of a display name or comment (RFC 2047
// section 5), whatever its text holds, so its decoded text is written back as a word
// that cannot be read again as a separator, an address or an angle bracket.
#pragma once

#include <string>
#include <string_view>

// The list with every display name (or comment of a bare address) that needs encoding
// replaced by one encoded word. A value holding "=?" anywhere is returned unchanged.
std::string EncodeAddressListDisplayNames(std::string_view list);

// For a stored list whose header line cannot be folded short enough: the unfolded list
// with each display name (or comment) that holds a run of more than 900 characters
// without a blank written as encoded words on lines of their own; the rest as it stands.
std::string FoldAddressListLongNames(std::string_view storedList);

// The unfolded value of an address field with the encoded words of its display names,
// comments and quoted names decoded. Every encoded word is one word of the list, whatever
// its text holds; one from a "<" to its ">" is part of an address and is not decoded.
// Decoded text that holds characters which shape a list ("(),:;<>@[]\\ and the quote)
// is written as one quoted string, with any quote, backslash or angle bracket in it
// replaced by a look-alike; in a bare address's own place every decoded word is quoted,
// so it can only be read as a name. Where the address parser would still read a decoded
// item differently, its words are kept as received, their punctuation made "_". So
// splitting the result (NextAddressListItem) gives as many items as the received value
// with each encoded word taken as one word, each with the address it had there.
std::string DecodeAddressListValue(std::string_view value);
