// The find dialog of the prospects page.
#include "Quillora/gui/prospects/FindMemberDialog.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/editor/AddressEdit.h"

// Lays out two radio buttons with a text box for each, and sends every change of choice or text
// through Exchange, which works out the enabled states afresh from the controls, so no separate
// mode variable can fall out of step. GetSearchText picks its box by way of IsSearchAllFields, so
// the text that decides whether OK is usable is the same text a caller gets. The dialog runs no
// search itself.
CFindMemberDialog::CFindMemberDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Find Prospect") {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Please specify how you would like to search the prospects database."), 0,
           wxLEFT | wxRIGHT | wxTOP, gap);
  // wxRB_GROUP starts a group here and the next button joins it by leaving the flag out, so
  // choosing one clears the other.
  m_byEmail = new wxRadioButton(this, IDC_FIND_BY_EMAIL, "Search &email addresses", wxDefaultPosition, wxDefaultSize,
                                wxRB_GROUP);
  m_allFields = new wxRadioButton(this, IDC_FIND_IN_ALL, "Search &all fields (slower)");
  top->Add(m_byEmail, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(m_allFields, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(new CSeparator(this, 1143, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(8))), 0,
           wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  m_emailNote = new wxStaticText(this, 1235,
                                 "Please enter the exact email address of the prospect whose entry you want to find.");
  top->Add(m_emailNote, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  m_emailLabel = new wxStaticText(this, 1236, "Email a&ddress:");
  // The address box completes from the program's address history, like every address box.
  m_email = new CAddressEdit(this, IDC_FIND_EMAIL);
  m_email->SetMinSize(wxSize(FromDIP(280), -1));
  m_findWhatLabel = new wxStaticText(this, 1237, "Find &what:");
  m_findWhat = new wxTextCtrl(this, IDC_FIND_WHAT);
  grid->Add(m_emailLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_email, 1, wxEXPAND);
  grid->Add(m_findWhatLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_findWhat, 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxALL, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);

  m_byEmail->SetValue(true);
  // SetValue on a radio button raises no event, so the first state is set by hand. This has to
  // follow MakeDialogButtons, because Exchange looks up the OK button and uses it without a null
  // check.
  Exchange();
  // Skipped on: the address box completes what is typed in its own handler of the event.
  for (wxTextCtrl* edit : {m_email, m_findWhat}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      Exchange();
      event.Skip();
    });
  }
  for (wxRadioButton* way : {m_byEmail, m_allFields}) way->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Exchange(); });
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_FIND_MEMBER); });
}

bool CFindMemberDialog::IsSearchAllFields() const { return m_allFields->GetValue(); }

std::string CFindMemberDialog::GetSearchText() const {
  // Nothing is trimmed: a single space counts as text and enables OK.
  return ToUtf8(IsSearchAllFields() ? m_findWhat->GetValue() : m_email->GetValue());
}

void CFindMemberDialog::Exchange() {
  const bool all = IsSearchAllFields();
  for (wxWindow* byEmail : std::initializer_list<wxWindow*>{m_emailNote, m_emailLabel, m_email}) byEmail->Enable(!all);
  for (wxWindow* byText : std::initializer_list<wxWindow*>{m_findWhatLabel, m_findWhat}) byText->Enable(all);
  // Only the chosen box counts. With an address typed and the find-what box empty, switching to
  // all fields disables OK; switching back enables it again, since disabling a box keeps its text.
  FindWindow(wxID_OK)->Enable(!GetSearchText().empty());
}
