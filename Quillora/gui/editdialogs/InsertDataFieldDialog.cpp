// The data-field picker.
#include "Quillora/gui/editdialogs/InsertDataFieldDialog.h"

#include <wx/sizer.h>

#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// Lets the user pick one catalogue entry by list index and keeps its placeholder for the caller to
// read after OK. The constructor fills the list in catalogue order, so a list index is also a
// catalogue index, and both handlers rely on that. Selecting an entry updates the description and
// the Insert button; Insert and a double click share one handler, which stores the placeholder and
// ends the dialog.
constexpr const char* kFirstDescription = "Recipient's first name.";
constexpr int kDescriptionLines = 3;

}  // namespace

CInsertDataFieldDialog::CInsertDataFieldDialog(DataFieldsPtr catalogue, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Insert Data Field"), m_catalogue(std::move(catalogue)) {
  // Set before anything else because the list size, the description's minimum size and the
  // wrapping in ShowDescription all use it.
  m_descriptionWidth = ConvertDialogToPixels(wxSize(155, 0)).x;

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "&Fields:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_fields = new wxListBox(this, IDC_DATA_FIELD_LIST, wxDefaultPosition,
                           wxSize(m_descriptionWidth, ConvertDialogToPixels(wxSize(0, 130)).y), 0, nullptr,
                           wxLB_SINGLE | wxLB_NEEDED_SB);
  // A null catalogue leaves the list empty. Nothing can then be selected, so the handlers never
  // reach m_catalogue.
  if (m_catalogue)
    for (size_t i = 0; i < m_catalogue->GetCount(); ++i) m_fields->Append(ToWxString(m_catalogue->GetName(i)));
  sizer->Add(m_fields, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  // Room for the longest description kept from the start, so a change never relayouts.
  m_description = new wxStaticText(this, IDC_DATA_FIELD_DESCRIPTION, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE);
  m_description->SetMinSize(wxSize(m_descriptionWidth, m_description->GetCharHeight() * kDescriptionLines));
  ShowDescription(kFirstDescription);
  sizer->Add(m_description, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* buttons = new wxStdDialogButtonSizer;
  m_insert = new wxButton(this, wxID_OK, "Insert");
  m_insert->SetDefault();
  // Matches the list, which starts without a selection; OnSelectionChanged enables the button.
  m_insert->Disable();
  buttons->AddButton(m_insert);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  CentreOnParent();

  m_fields->Bind(wxEVT_LISTBOX, &CInsertDataFieldDialog::OnSelectionChanged, this);
  m_fields->Bind(wxEVT_LISTBOX_DCLICK, &CInsertDataFieldDialog::OnInsert, this);
  Bind(wxEVT_BUTTON, &CInsertDataFieldDialog::OnInsert, this, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_INSERT_DATA_FIELD); });
}

void CInsertDataFieldDialog::ShowDescription(const wxString& text) {
  m_description->SetLabel(text);
  // Wrap breaks the label the control holds at that moment, so it has to follow SetLabel each time
  // the text changes.
  m_description->Wrap(m_descriptionWidth);
}

void CInsertDataFieldDialog::OnSelectionChanged(wxCommandEvent&) {
  const int selected = m_fields->GetSelection();
  m_insert->Enable(selected != wxNOT_FOUND);
  if (selected != wxNOT_FOUND) ShowDescription(ToWxString(m_catalogue->GetDescription(static_cast<size_t>(selected))));
}

void CInsertDataFieldDialog::OnInsert(wxCommandEvent&) {
  const int selected = m_fields->GetSelection();
  // A double click between entries, or Enter with nothing selected, inserts nothing.
  if (selected == wxNOT_FOUND) return;
  // Stored before the dialog ends, because the caller reads it as soon as ShowModal returns.
  m_placeholder = m_catalogue->GetPlaceholder(static_cast<size_t>(selected));
  CloseDialogWith(*this, wxID_OK);
}
