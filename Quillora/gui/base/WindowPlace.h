// A window's place kept in the settings: "Left", "Top", "Width" and "Height" under the
// window's own section. A place counts only when all four are stored; a missing key reads
// as -32000.
#pragma once

#include <optional>
#include <string_view>

#include <wx/gdicmn.h>

std::optional<wxRect> ReadWindowPlace(std::string_view section);
void WriteWindowPlace(std::string_view section, const wxRect& place);
