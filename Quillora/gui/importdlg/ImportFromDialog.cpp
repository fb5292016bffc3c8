// The import-source question (see ImportFromDialog.h).
#include "Quillora/gui/importdlg/ImportFromDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/controls/Separator.h"

// Asks for one of two import sources with a pair of radio buttons. The constructor ticks the
// first, so there is an answer even if the user touches nothing, and GetChoice and SetChoice
// translate between the ticked button and the Choice values.
CImportFromDialog::CImportFromDialog(wxWindow* parent)
    : wxDialog(parent, IDD_IMPORT_FROM, _("Import"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  const int gap = FromDIP(7);
  auto* question = new wxStaticText(this, wxID_ANY, _("Where do you want to import data from?"));
  // wxRB_GROUP starts the group here and the next radio button joins it, which makes the two
  // exclude each other.
  m_fromLists = new wxRadioButton(this, IDC_IMPORT_FROM_LISTS, _("&Another autoresponder"), wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
  m_fromTextFile = new wxRadioButton(this, IDC_IMPORT_FROM_TEXT_FILE, _("&Text file"));
  m_fromLists->SetValue(true);
  auto* line = new CSeparator(this, IDC_IMPORT_FROM_SEPARATOR, wxString(), wxDefaultPosition, wxSize(-1, 2));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(question, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(m_fromLists, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(m_fromTextFile, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(MakeDialogButtons(this, DialogHelp::kWithout), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_IMPORT_FROM); });
  CentreOnParent();
}

// Testing one button is enough, as the group keeps just one of the two ticked.
int CImportFromDialog::GetChoice() const { return m_fromTextFile->GetValue() ? kTextFile : kAnotherAutoresponder; }

// Any value other than kTextFile ticks the first button, so an unknown number falls back to
// kAnotherAutoresponder.
void CImportFromDialog::SetChoice(int choice) {
  (choice == kTextFile ? m_fromTextFile : m_fromLists)->SetValue(true);
}
