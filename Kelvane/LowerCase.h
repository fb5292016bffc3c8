// The one lower-casing rule of the bounce classifier: A to Z, and the seven DOS
// code-page-437 capitals, become small letters; every other byte stays. The C
// library's tolower is never used here: it is undefined for bytes over 127 and
// follows the locale, and the phrase tables assume exactly this map.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// Constant-initialised, so it is ready before any load-time code runs.
extern constinit const std::array<unsigned char, 256> LowerCaseMap;

inline char LowerByte(char c)
{
    return static_cast<char>(LowerCaseMap[static_cast<unsigned char>(c)]);
}

std::string LowerCopy(std::string_view text);
void LowerInPlace(std::string &text);

// Lowers a caller's NUL-terminated text in place and returns its length. A byte is
// written only where it changes, so a read-only text without capitals is safe.
size_t LowerInPlace(char *text);

}  // namespace kelvane
