// Plain-text searches and edits of the classifier: exact, byte for byte, and linear
// in the text (the two-way search of the C library, never a quadratic scan), since
// every text here comes from received mail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr size_t NotFound = std::string_view::npos;

// First occurrence of `needle` at or after `from`; an empty needle is found at
// `from` when that lies inside the text.
size_t FindText(std::string_view haystack, std::string_view needle, size_t from = 0);

// Every non-overlapping occurrence, left to right in one pass, replaced by `to`.
// Occurrences that the replacement creates are not replaced again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same edit made in the text's own buffer; `to` must be no longer than `from`,
// so what is written never overtakes what is still to be read.
void ReplaceAllInPlace(std::string &text, std::string_view from, std::string_view to);

// Blanks are spaces and tabs; line breaks are not blanks.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimSpaces(std::string_view text);
bool IsBlank(std::string_view text);

}  // namespace kelvane
