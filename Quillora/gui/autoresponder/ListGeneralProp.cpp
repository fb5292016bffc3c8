// The General tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListGeneralProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "Platform/AsciiCase.h"
#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/store/MailingLists.h"

// Edits the name, description and enabled flag of one autoresponder. OnInitPage copies the three
// values from the list into the page's members and the controls; after that each change of a
// control goes through ReadControls, which refreshes the members and reports the modified flag.
// Nothing reaches the list until OnOK, which first asks the sheet whether its pages are valid and
// then writes the three values under the list's mutex. IsValid and OnApply apply the same two
// tests to the trimmed name, the first silently, the second with a message.
CListGeneralProp::CListGeneralProp(const CMailingList& list, bool modified)
    : CListPage("General", DialogHelpId(IDD_LIST_GENERAL), list, modified) {}

void CListGeneralProp::CreateControls() {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "&Name:"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
  m_nameEdit = new wxTextCtrl(this, IDC_LIST_NAME);
  top->Add(m_nameEdit, 0, wxEXPAND | wxALL, gap);
  top->Add(new wxStaticText(this, wxID_ANY, "&Description:"), 0, wxLEFT | wxRIGHT, gap);
  // A multi-line box keeps Enter for itself, so Enter starts a new line there and does
  // not close the sheet.
  m_descriptionEdit = new wxTextCtrl(this, IDC_LIST_DESCRIPTION, wxString(), wxDefaultPosition,
                                     wxSize(FromDIP(360), FromDIP(120)), wxTE_MULTILINE);
  top->Add(m_descriptionEdit, 1, wxEXPAND | wxALL, gap);
  m_enabledBox = new wxCheckBox(this, IDC_LIST_ENABLED, "&Enable this autoresponder while processing mail");
  top->Add(m_enabledBox, 0, wxALL, gap);
  auto* schedule = new wxButton(this, IDC_LIST_SCHEDULE, "Sc&hedule...");
  // A sizer gives hidden windows no room, so the button leaves no gap in the layout.
  schedule->Hide();
  top->Add(schedule, 0, wxALL, gap);
  SetSizer(top);

  m_nameEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    SetModified();
    ReadControls();
    if (wxWindow* ok = GetSheet()->FindWindow(wxID_OK); ok != nullptr && ok->IsEnabled())
      static_cast<wxButton*>(ok)->SetDefault();
  });
  m_descriptionEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    // GTK's multi-line box has no length limit of its own: the column's width is kept here.
    const wxString text = m_descriptionEdit->GetValue();
    const size_t most = static_cast<size_t>(CMailingList::GetMaxDescriptionLength());
    // With a limit of 100, pasting up to 103 characters leaves the first 100 and moves the caret
    // from 103 to 100; a caret at 40 stays there. ChangeValue raises no text event, so the handler
    // does not call itself.
    if (text.length() > most) {
      const long caret = m_descriptionEdit->GetInsertionPoint();
      m_descriptionEdit->ChangeValue(text.Left(most));
      m_descriptionEdit->SetInsertionPoint(std::min<long>(caret, static_cast<long>(most)));
    }
    SetModified();
    ReadControls();
  });
  m_enabledBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    SetModified();
    ReadControls();
  });
}

void CListGeneralProp::OnInitPage() {
  wxBusyCursor busy;
  m_nameEdit->SetMaxLength(CMailingList::GetMaxNameLength());
  m_name = m_list.GetName();
  m_description = m_list.GetDescription();
  m_enabled = m_list.IsEnabled();
  // ChangeValue, unlike SetValue, raises no text event; with SetValue, merely filling the page
  // would run the handlers above and mark it modified.
  m_nameEdit->ChangeValue(ToWxString(m_name));
  m_descriptionEdit->ChangeValue(ToWxString(m_description));
  m_enabledBox->SetValue(m_enabled);
  ReadControls();
}

void CListGeneralProp::ReadControls() {
  // The controls exist only after CreateControls; before that the members keep their values.
  if (m_nameEdit == nullptr) return;
  m_name = ToUtf8(m_nameEdit->GetValue());
  m_description = ToUtf8(m_descriptionEdit->GetValue());
  m_enabled = m_enabledBox->GetValue();
  ReportModified();
}

bool CListGeneralProp::IsNameUnique(const std::string& name) {
  CMailingLists& lists = GetMailingLists();
  // The count is asked again at every step: the worker may add rows meanwhile.
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList other = lists.GetAt(row);
    if (other.IsDeleted()) continue;
    // Both the position and the GUID must match for a row to count as this autoresponder itself. A
    // different row found at the same position is still compared.
    if (row == m_list.GetRecordNumber() && other.GetGuid() == m_list.GetGuid()) continue;
    if (Platform::EqualsNoCase(other.GetName(), name)) return false;
  }
  return true;
}

bool CListGeneralProp::IsValid() {
  // A page that was not shown holds no loaded name, and its empty members would fail the test.
  if (!WasShown()) return true;
  ReadControls();
  const std::string trimmed = TrimText(m_name);
  return !trimmed.empty() && IsNameUnique(trimmed);
}

void CListGeneralProp::Refuse(uint32_t messageId) {
  AppMessageBoxId(messageId, Platform::MB_OK);
  m_nameEdit->SelectAll();
  m_nameEdit->ShowPosition(0);
  m_nameEdit->SetFocus();
}

bool CListGeneralProp::OnApply() {
  ReadControls();
  // An untouched page passes without a look at its name, so a stored name is not refused here.
  if (!IsModified()) return true;
  const std::string trimmed = TrimText(m_name);
  if (trimmed.empty()) {
    Refuse(IDP_LIST_NAME_EMPTY);
    return false;
  }
  if (!IsNameUnique(trimmed)) {
    Refuse(IDP_LIST_NAME_TAKEN);
    return false;
  }
  return true;
}

void CListGeneralProp::OnOK() {
  if (!GetListSheet()->AreAllPagesValid()) return;
  ReadControls();
  if (!IsModified()) return;
  Platform::NamedMutexLock lock(m_list.GetMutex());
  // Done once the mutex is held and before the first setter, so the three writes belong to one
  // locked step.
  InvalidateAll();
  m_list.SetName(m_name);
  m_list.SetDescription(m_description);
  m_list.SetEnabled(m_enabled);
}
