// The autoresponder choice; see SelectListDialog.h.
#include "Quillora/gui/setup/SelectListDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/WxText.h"
#include "Quillora/store/MailingLists.h"

// Offers the rows that are not deleted by name and maps the picked name back to its row. The
// constructor stores each row's index as item data, and TransferDataFromWindow, which wxDialog
// runs on OK, reads it back into m_record. Until then m_record holds preselect, so a cancelled
// dialog still reports the record it was opened with.
CSelectListDialog::CSelectListDialog(CMailingLists& lists, int preselect, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Autoresponders"), m_record(preselect) {
  const int gap = FromDIP(7);
  m_choice = new wxChoice(this, IDC_SELECT_LIST, wxDefaultPosition, wxSize(FromDIP(260), -1), 0, nullptr, wxCB_SORT);
  const int count = lists.GetCount();
  for (int index = 0; index < count; ++index) {
    CMailingList list = lists.GetAt(index);
    if (list.IsDeleted()) continue;
    // The record index rides along as the item's data; sorting moves the items, not it.
    m_choice->Append(ToWxString(list.GetName()), reinterpret_cast<void*>(static_cast<intptr_t>(index)));
  }
  // Item 0 is the fallback: it stays selected when preselect is -1 or is the index of a deleted
  // row, which has no item here.
  int selection = m_choice->IsEmpty() ? wxNOT_FOUND : 0;
  for (unsigned item = 0; preselect >= 0 && item < m_choice->GetCount(); ++item) {
    if (reinterpret_cast<intptr_t>(m_choice->GetClientData(item)) == preselect) selection = static_cast<int>(item);
  }
  m_choice->SetSelection(selection);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Select an autoresponder:"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(m_choice, 0, wxEXPAND | wxALL, gap);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  CentreOnParent();
}

bool CSelectListDialog::TransferDataFromWindow() {
  const int selection = m_choice->GetSelection();
  // An empty list has no selection; m_record then keeps the preselect value and OK still closes
  // the dialog.
  if (selection != wxNOT_FOUND) {
    m_record = static_cast<int>(reinterpret_cast<intptr_t>(m_choice->GetClientData(static_cast<unsigned>(selection))));
  }
  return true;
}
