// The form of a data-field placeholder, "$(" + name + ")", which the message composer
// checks for and the data-field engine (Quillora/messaging/DataFields.h) replaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kDataFieldOpen = "$(";
inline constexpr std::string_view kDataFieldClose = ")";

std::string MakeDataFieldPlaceholder(std::string_view name);
// The placeholder of the string-table text of that number.
std::string MakeDataFieldPlaceholderById(uint32_t stringId);
// "$(" followed, later in the text, by the first ")" of the text.
bool ContainsDataField(std::string_view text);
