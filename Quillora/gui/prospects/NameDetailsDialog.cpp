// The name details dialog of the prospect dialog.
#include "Quillora/gui/prospects/NameDetailsDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ByteLimit.h"
#include "Quillora/store/Members.h"

// Shows three name parts in boxes limited by bytes and hands them back through the public strings
// first, middle and last. The constructor copies the given names into those strings and fills the
// boxes from them. When OK is pressed, wxDialog calls TransferDataFromWindow, which overwrites the
// strings with the boxes' text; after Cancel they still hold the names passed in.
CNameDetailsDialog::CNameDetailsDialog(wxWindow* parent, const std::string& firstName, const std::string& middleName,
                                       const std::string& lastName)
    : wxDialog(parent, wxID_ANY, "Name Details"), first(firstName), middle(middleName), last(lastName) {
  const int gap = FromDIP(7);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  const auto row = [&](const char* label, int id, const std::string& value, int most) {
    // The label is created just before its box because on Windows a label's mnemonic moves the
    // focus to the next control in creation order.
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(this, id, ToWxString(value), wxDefaultPosition, wxSize(FromDIP(220), -1));
    HoldBoxToBytes(*edit, static_cast<size_t>(most));
    grid->Add(edit, 1, wxEXPAND);
    return edit;
  };
  m_first = row("&First:", IDC_NAME_FIRST, first, CMember::GetMaxFirstNameLength());
  m_middle = row("&Middle:", IDC_NAME_MIDDLE, middle, CMember::GetMaxMiddleNameLength());
  m_last = row("&Last:", IDC_NAME_LAST, last, CMember::GetMaxLastNameLength());
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_NAME_DETAILS); });
}

bool CNameDetailsDialog::TransferDataFromWindow() {
  first = ToUtf8(m_first->GetValue());
  middle = ToUtf8(m_middle->GetValue());
  last = ToUtf8(m_last->GetValue());
  // True lets wxDialog go on to close; false would keep it open.
  return true;
}
