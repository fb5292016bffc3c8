// The mapping of one imported column (see ImportColumnMapDialog.h).
#include "Quillora/gui/importdlg/ImportColumnMapDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/Shared/Utility/LastError.h"

using ImportAddresses::CColumnMappingBuilder;

// Shows one column's mapping as a group of radio buttons and works as the view of a mapping model.
// The constructor builds the controls, hands the dialog to the model with InitView and only then
// binds the events. From there a click travels through OnChoiceClicked to the model, and the Show
// methods bring the model's state back to the buttons. OK asks the model to apply the mapping; a
// refused choice or a refused OK is reported from the last error and leaves the dialog open.
CImportColumnMapDialog::CImportColumnMapDialog(wxWindow* parent, CColumnMappingBuilder& model)
    : wxDialog(parent, IDD_IMPORT_COLUMN_MAP, _("Column Mapping"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_model(model) {
  const int gap = FromDIP(7);
  auto* prompt = new wxStaticText(this, wxID_ANY, _("Define which prospect field the column's values should be copied to."));
  const std::pair<int, wxString> radios[kChoiceCount] = {
      {IDC_MAP_IGNORE, _("&Ignore this column")}, {IDC_MAP_EMAIL, _("&Email address")},
      {IDC_MAP_FULL_NAME, _("&Full name")},       {IDC_MAP_FIRST_NAME, _("Fi&rst name")},
      {IDC_MAP_LAST_NAME, _("&Last name")},       {IDC_MAP_CUSTOM_FIELD, _("&Custom field")},
  };
  // The first button finds m_radios empty and gets wxRB_GROUP; the others join its group, so
  // ticking one unticks the rest. The table's order must match the Choice enum, because GetRadio
  // uses the choice as an index: kEmail is 1 and must find the email button at m_radios[1].
  for (const auto& [id, label] : radios)
    m_radios.push_back(new wxRadioButton(this, id, label, wxDefaultPosition, wxDefaultSize,
                                         m_radios.empty() ? wxRB_GROUP : 0));
  m_customFields = new wxChoice(this, IDC_MAP_CUSTOM_FIELD_LIST);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(prompt, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  for (int choice = kIgnore; choice < kCustomField; ++choice)
    top->Add(GetRadio(choice), 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  auto* customRow = new wxBoxSizer(wxHORIZONTAL);
  customRow->Add(GetRadio(kCustomField), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  customRow->Add(m_customFields, 1, wxALIGN_CENTRE_VERTICAL);
  top->Add(customRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(MakeDialogButtons(this, DialogHelp::kWithout), 0, wxEXPAND | wxALL, gap);
  // The custom-field row is not offered: hidden where it sits, and the dialog fitted
  // to what remains, so nothing has to be moved by hand.
  top->Hide(customRow, true);
  SetSizerAndFit(top);

  // The view methods use the radio buttons and the custom-field list, so both must exist before
  // the model is given the view.
  m_model.InitView(*this);

  // Each handler captures its own copy of the choice number. Setting a radio button from code
  // sends no wxEVT_RADIOBUTTON, so Select does not echo back into the model.
  for (int choice = kIgnore; choice < kChoiceCount; ++choice)
    GetRadio(choice)->Bind(wxEVT_RADIOBUTTON, [this, choice](wxCommandEvent&) { OnChoiceClicked(choice); });
  m_customFields->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChoiceClicked(kCustomField); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_IMPORT_COLUMN_MAP); });
  CentreOnParent();
}

int CImportColumnMapDialog::GetChoice() const {
  for (int choice = kIgnore; choice < kChoiceCount; ++choice)
    if (GetRadio(choice)->GetValue()) return choice;
  return -1;
}

void CImportColumnMapDialog::Select(int choice) { GetRadio(choice)->SetValue(true); }

void CImportColumnMapDialog::ShowEmail() { Select(kEmail); }
void CImportColumnMapDialog::ShowFullName() { Select(kFullName); }
void CImportColumnMapDialog::ShowFirstName() { Select(kFirstName); }
void CImportColumnMapDialog::ShowLastName() { Select(kLastName); }
void CImportColumnMapDialog::ShowIgnore() { Select(kIgnore); }

void CImportColumnMapDialog::ShowCustomField(int index) {
  Select(kCustomField);
  // An index past the end leaves the list's selection alone, though the radio button is ticked:
  // with 3 names, index 3 changes nothing in the list. The cast keeps the comparison signed, so -1
  // passes and clears the selection.
  if (index < static_cast<int>(m_customFields->GetCount())) m_customFields->SetSelection(index);
}

// Replaces the old names and goes back to the first one. A selection made by ShowCustomField
// therefore lasts only if it comes after this call.
void CImportColumnMapDialog::SetCustomFieldNames(const std::vector<std::string>& names) {
  m_customFields->Clear();
  for (const std::string& name : names) m_customFields->Append(ToWxString(name));
  if (!names.empty()) m_customFields->SetSelection(0);
}

void CImportColumnMapDialog::OnChoiceClicked(int choice) {
  bool ok = true;
  switch (choice) {
    case kIgnore: ok = m_model.SetIgnore(); break;
    case kEmail: ok = m_model.SetEmail(); break;
    case kFullName: ok = m_model.SetFullName(); break;
    case kFirstName: ok = m_model.SetFirstName(); break;
    case kLastName: ok = m_model.SetLastName(); break;
    // Stands for kCustomField. The list's selection is wxNOT_FOUND (-1) when it has no entries,
    // and the model is handed that value as it is.
    default: ok = m_model.SetCustomField(m_customFields->GetSelection()); break;
  }
  if (!ok) ShowLastErrorText();
}

void CImportColumnMapDialog::OnOk() {
  if (!m_model.Apply()) {
    ShowLastErrorText();
    return;
  }
  CloseDialogWith(*this, wxID_OK);
}
