// The one conversion between the program's texts (std::string, UTF-8) and the toolkit's.
//
// Bytes that are not valid UTF-8 (a name read from an old file, say) are carried through
// private-use characters and come back unchanged, so a text shown and read back is never
// emptied or altered by the trip.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

wxString ToWxString(std::string_view utf8);
std::string ToUtf8(const wxString& text);
