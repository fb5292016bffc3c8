// Cutting a text to a number of bytes without splitting a character.
//
// Texts are UTF-8 bytes, and the places that hold them (table columns, text boxes held to
// a column) count bytes. A text longer than such a place is cut at the end of the last
// whole character that fits, so what is kept is as valid as what was given: a character
// of two, three or four bytes is kept whole or left out whole. Bytes that are no UTF-8 (an
// old file's) are neither repaired nor dropped; the cut only never lands inside a
// well-formed sequence.
#pragma once

#include <cstddef>
#include <string_view>

// The longest beginning of text of at most maxBytes bytes that ends at a character's end:
// text itself when it fits.
std::string_view CutToWholeCharacters(std::string_view text, size_t maxBytes);
