// The About box: pictures from files, everything else placed from their sizes.
#include "Quillora/gui/about/AboutDlg.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// Builds the About box around two pictures whose sizes decide where everything else goes.
// RunAboutDialog picks the files by colour depth, loads both and creates the dialog only when both
// are valid. The constructor makes the controls without positions, and LayOut then finds them by
// id and places them from the top left downwards, each from the one before.
const wxColour kSilver(0xC0, 0xC0, 0xC0);

// The small mark beside the OK button, drawn rather than loaded: it has no file to lose.
wxBitmap DrawMark() {
  wxBitmap mark(32, 32);
  wxMemoryDC dc(mark);
  dc.SetBackground(wxBrush(kSilver));
  dc.Clear();
  dc.SetPen(wxPen(wxColour(24, 44, 92), 2));
  dc.SetBrush(wxBrush(wxColour(32, 132, 140)));
  dc.DrawEllipse(6, 2, 14, 24);
  dc.DrawLine(8, 30, 20, 6);
  // Releases the bitmap from the drawing context, which wxWidgets requires before it is used
  // elsewhere.
  dc.SelectObject(wxNullBitmap);
  return mark;
}

wxBitmap LoadPicture(const std::string& relative) {
  const std::string path = JoinPath(GetProgramFolder(), relative);
  wxBitmap picture;
  // A missing file yields an invalid bitmap, which RunAboutDialog detects with IsOk.
  if (!wxFileExists(ToWxString(path))) return picture;
  picture.LoadFile(ToWxString(path), wxBITMAP_TYPE_BMP);
  return picture;
}

}  // namespace

std::pair<std::string, std::string> AboutPictureFiles(bool highColor) {
  if (highColor) return {"Images/Left256.bmp", "Images/Top256.bmp"};
  return {"Images/Left16.bmp", "Images/Top16.bmp"};
}

CAboutDlg::CAboutDlg(wxWindow* parent, const wxBitmap& left, const wxBitmap& top)
    : wxDialog(parent, wxID_ANY, "About Quillora") {
  // Set before the children are made, because controls that inherit a parent's colour take it as
  // they are created.
  SetBackgroundColour(kSilver);
  new wxStaticBitmap(this, IDC_ABOUT_LEFT_PICTURE, left);
  new wxStaticBitmap(this, IDC_ABOUT_TOP_PICTURE, top);
  new wxStaticBitmap(this, IDC_ABOUT_MARK, DrawMark());
  new wxStaticText(this, IDC_ABOUT_VERSION, ToWxString(GetProductVersionString()));
  new wxStaticText(this, IDC_ABOUT_COPYRIGHT, wxString::FromUTF8("Copyright \xC2\xA9 2026 Brandvik. All rights reserved."));
  new wxStaticText(this, IDC_ABOUT_VISIT, "Please visit our web site at ");
  new wxHyperlinkCtrl(this, IDC_ABOUT_LINK, kMakerWebSite, kMakerWebSite);
  new wxStaticText(this, IDC_ABOUT_LATEST, "to get the latest version, support and updates.");
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  // The button keeps the desktop's own colours; everything else sits on silver.
  ok->SetBackgroundColour(wxNullColour);
  // Has to follow the creation of every control, since LayOut uses the result of FindWindow
  // without a test.
  LayOut(left, top);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_ABOUT); });
}

void CAboutDlg::LayOut(const wxBitmap& left, const wxBitmap& top) {
  const auto at = [this](int id) { return FindWindow(id); };
  const wxRect leftRect(10, 15, left.GetWidth(), left.GetHeight());
  at(IDC_ABOUT_LEFT_PICTURE)->SetSize(leftRect);
  // GetRight is the last pixel inside the rectangle, hence the + 1: a left picture 100 wide covers
  // x 10 to 109, so the top picture starts at 110.
  const wxRect topRect(leftRect.GetRight() + 1, leftRect.GetTop(), top.GetWidth(), top.GetHeight());
  at(IDC_ABOUT_TOP_PICTURE)->SetSize(topRect);

  const int textX = leftRect.GetRight() + 1 + 10;
  wxWindow* version = at(IDC_ABOUT_VERSION);
  version->Move(textX, topRect.GetBottom() + 1 + 6);
  wxWindow* copyright = at(IDC_ABOUT_COPYRIGHT);
  copyright->Move(textX, version->GetRect().GetBottom() + 1 + 6);
  wxWindow* visit = at(IDC_ABOUT_VISIT);
  visit->Move(textX, copyright->GetRect().GetBottom() + 1);
  at(IDC_ABOUT_LINK)->Move(visit->GetRect().GetRight() + 1, visit->GetPosition().y);
  at(IDC_ABOUT_LATEST)->Move(textX, visit->GetRect().GetBottom() + 1);

  // The 25 is the 15 above the left picture plus 10 below it: a picture 300 high gives a client
  // height of 325.
  const int clientHeight = left.GetHeight() + 25;
  SetClientSize(wxSize(10, clientHeight));  // the height; the outer width is set next
  SetSize(left.GetWidth() + top.GetWidth() + 25, GetSize().GetHeight());
  // Keeps the client width that the frame leaves of the outer width and sets the wanted client
  // height once more.
  SetClientSize(GetClientSize().GetWidth(), clientHeight);

  wxWindow* ok = FindWindow(wxID_OK);
  const wxSize okSize = ok->GetBestSize();
  // Lines the button's lower edge up with the left picture's, 15 from the right client edge: with
  // a picture 300 high that edge is 315, so a button 30 high starts at y 285.
  ok->SetSize(GetClientSize().GetWidth() - 15 - okSize.GetWidth(), leftRect.GetBottom() + 1 - okSize.GetHeight(),
              okSize.GetWidth(), okSize.GetHeight());
  wxWindow* mark = at(IDC_ABOUT_MARK);
  // The mark stands on the level of the button's top: 32 high above a button at y 285, it starts
  // at 253.
  mark->Move(leftRect.GetRight() + 1, ok->GetPosition().y - mark->GetSize().GetHeight());
  Centre();
}

bool RunAboutDialog(wxWindow* parent) {
  const auto [leftFile, topFile] = AboutPictureFiles(IsHighColorDisplay(parent));
  const wxBitmap left = LoadPicture(leftFile);
  const wxBitmap top = LoadPicture(topFile);
  if (!left.IsOk() || !top.IsOk()) {
    AppMessageBoxId(IDP_ABOUT_BITMAPS_MISSING, Platform::MB_OK);
    return false;
  }
  CAboutDlg dialog(parent, left, top);
  dialog.ShowModal();
  return true;
}
