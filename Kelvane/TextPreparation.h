// The one text that every phrase table is matched against: the received mail
// lower-cased, its body's quoted-printable soft line breaks joined (but where an encoded
// word closes a line, that line break stays), the UTF-7 at-sign read as "@", the caller's
// ignore-list items and "errors-to:" deleted. Every step is a single left-to-right pass,
// so the cost is linear in the mail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// Received mail beyond this many bytes is not looked at.
inline constexpr size_t MaxMessageBytes = 16u * 1024u * 1024u;

// `ignoreList` is already lower-cased; items are separated by "|".
std::string PrepareText(std::string_view message, std::string_view ignoreList);

}  // namespace kelvane
