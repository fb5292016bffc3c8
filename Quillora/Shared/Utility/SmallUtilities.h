// The data and temporary folders, the product and version text, GUID texts and unique
// numbers, message boxes with the product's caption, and the display's colour depth.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Guid.h"
#include "Platform/StringTable.h"

inline constexpr uint32_t AFX_IDS_APP_TITLE = 57344;
inline constexpr Platform::StringTableEntry kSmallUtilitiesStrings[] = {
    {AFX_IDS_APP_TITLE, "AFX_IDS_APP_TITLE", "Brandvik Quillora"},
};
inline const Platform::StringTableRegistration kSmallUtilitiesStringsRegistered{kSmallUtilitiesStrings};

// "$XDG_DATA_HOME/Brandvik/Quillora/3/", worked out and created (0700) on the first call
// and kept for the life of the process. The first call also makes the process's new
// files private (umask 077). Throws CVekException "Unable to locate the application data
// folder." when there is no data home (the next call tries again).
std::string GetAppDataFolder();

// $TMPDIR or "/tmp/", with a trailing '/', asked once and kept.
std::string GetTempFolder();

// The digits at the start of the build text (counting from after its ':', if any),
// stripped of leading zeros; "no_build_number" if the text starts with no digit.
std::string GetBuildNumber();
std::string ParseBuildNumber(std::string_view buildText);

// "Brandvik Quillora 3.2.<build> Standard Edition".
std::string GetProductVersionString();

// Fills the format from the GUID: values 1 to 11 are its first (32-bit) part, its two
// 16-bit parts and its eight single bytes, and values 12 to 22 repeat them. Understands %%
// and conversions of the form %[0][width][l|h|hh](X|x|u|d|i); anything else is copied as
// it stands, and a conversion past the 22nd value prints nothing.
std::string FormatGuid(const Platform::Guid& guid, std::string_view format);

// A new GUID formatted with FormatGuid; an internal error (CVekException with the
// platform's error code) when no GUID can be made.
std::string FormatNewGuid(std::string_view format);

inline constexpr const char* kGuidTextFormat = "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}";
inline constexpr const char* kGuidBoundaryFormat = "%08lX%04X$%04x$%02X%02X$%02X%02X%02X%02X%02X%02X";

// FormatNewGuid(kGuidTextFormat): 38 characters, the third group in lower case.
std::string NewGuidString();

// A new GUID read as four 32-bit little-endian words w1..w4: ((w1 % w2) % w3) % w4, a
// zero word passed over.
uint32_t GenerateUniqueNumber();
uint32_t UniqueNumberFromGuid(const Platform::Guid& guid);

class wxWindow;  // the GUI's window class; only passed through to the installed query

// Whether the window's display shows more than 256 colours (deeper than 8 bits a pixel):
// the splash screen and the about box pick their picture (16 or 256 colours) by it. The
// colour depth comes from a query that the GUI installs; without one (no display) it is 24
// bits.
bool IsHighColorDisplay(const wxWindow* window);
// Bits per pixel of the window's display. An empty function restores the headless answer.
using DisplayColorDepthQuery = std::function<int(const wxWindow* window)>;
void SetDisplayColorDepthQuery(DisplayColorDepthQuery query);

// A message box captioned with the application title (string 57344); its answer.
int AppMessageBox(std::string_view text, uint32_t style, uint32_t helpId = 0);
int AppMessageBoxId(uint32_t stringId, uint32_t style, uint32_t helpId = 0);
