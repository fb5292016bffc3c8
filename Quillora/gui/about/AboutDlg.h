// CAboutDlg: the About box. Two pictures from the "Images" folder beside the program (the
// 256-colour pair on a display of more than 256 colours, else the 16-colour pair) and the
// product's version line, copyright and web-site link laid out around them.
//
// RunAboutDialog loads the pictures before anything is shown; when either is missing or
// unreadable it shows message 62210 and no About box.
#pragma once

#include <string>
#include <utility>

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "Platform/StringTable.h"

class wxStaticBitmap;
class wxStaticText;
class wxHyperlinkCtrl;

inline constexpr uint32_t IDP_ABOUT_BITMAPS_MISSING = 62210;
inline constexpr Platform::StringTableEntry kAboutDlgStrings[] = {
    {IDP_ABOUT_BITMAPS_MISSING, "IDP_ABOUT_BITMAPS_MISSING",
     "One or more bitmaps used by the About dialog box could not be loaded. "},
};
inline const Platform::StringTableRegistration kAboutDlgStringsRegistered{kAboutDlgStrings};

inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDC_ABOUT_LEFT_PICTURE = 1090;
inline constexpr int IDC_ABOUT_TOP_PICTURE = 1091;
inline constexpr int IDC_ABOUT_MARK = 1092;
inline constexpr int IDC_ABOUT_VERSION = 1271;
inline constexpr int IDC_ABOUT_COPYRIGHT = 1093;
inline constexpr int IDC_ABOUT_VISIT = 1094;
inline constexpr int IDC_ABOUT_LINK = 1098;
inline constexpr int IDC_ABOUT_LATEST = 1100;

inline constexpr const char* kMakerWebSite = "https://www.quillora.invalid/";

// The left and top picture files ("Images/..." relative to the program's folder).
std::pair<std::string, std::string> AboutPictureFiles(bool highColor);

class CAboutDlg : public wxDialog {
 public:
  // The pictures must have loaded (IsOk).
  CAboutDlg(wxWindow* parent, const wxBitmap& left, const wxBitmap& top);

 private:
  void LayOut(const wxBitmap& left, const wxBitmap& top);
};

// Shows the About box modally; false (after message 62210) when a picture is missing.
bool RunAboutDialog(wxWindow* parent);
