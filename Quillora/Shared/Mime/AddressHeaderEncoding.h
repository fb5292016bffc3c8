// Encoding of address header values (From, To, Reply-To, CC, BCC): only each mailbox's
// display name or comment becomes an encoded word. The address and the separators stay
// as written, because an address inside an encoded word is invalid and strict servers
// refuse such mail.
#pragma once

#include <string>
#include <string_view>

// The list with every display name (or comment of a bare address) that needs encoding
// replaced by one encoded word. A value holding "=?" anywhere is returned unchanged.
std::string EncodeAddressListDisplayNames(std::string_view list);
