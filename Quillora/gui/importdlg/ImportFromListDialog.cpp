// The choice of autoresponders to import from (see ImportFromListDialog.h).
#include "Quillora/gui/importdlg/ImportFromListDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingLists.h"

// Offers the other autoresponders as a list with check boxes and collects the ticked ones.
// FillList stores each entry's table row as item data, because skipped rows make list positions
// and table rows differ. OnOk reads those numbers back through GetTableRow into m_chosen before
// the dialog closes, so the result is ready when the caller gets control again.
CImportFromListDialog::CImportFromListDialog(wxWindow* parent, CMailingList edited)
    : wxDialog(parent, IDD_IMPORT_FROM_LIST, _("Import From Autoresponder"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  const int gap = FromDIP(7);
  auto* prompt = new wxStaticText(this, wxID_ANY, _("Please select one or more autoresponders to import data from."));
  m_list = new CListCtrlEx(this, IDC_IMPORT_FROM_LIST_LIST, wxLC_REPORT | wxLC_NO_HEADER | wxBORDER_SUNKEN);
  m_list->EnableCheckBoxes(true);
  m_list->InsertColumn(0, wxString());
  m_list->SetMinSize(FromDIP(wxSize(300, 180)));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(prompt, 0, wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizer(top);

  FillList(edited.GetId());
  // Comes after FillList so that the size is worked out with the list already filled.
  Fit();

  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
    const long item = event.GetIndex();
    // Activating a row flips its tick.
    m_list->CheckItem(item, !m_list->IsItemChecked(item));
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_IMPORT_FROM_LIST); });
  CentreOnParent();
}

void CImportFromListDialog::FillList(int editedId) {
  CMailingLists& lists = GetMailingLists();
  const int count = lists.GetCount();
  for (int row = 0; row < count; ++row) {
    CMailingList list = lists.GetAt(row);
    // Skipped rows shift the later entries: with table rows 0 to 3 and row 1 deleted, list entries
    // 0, 1 and 2 stand for rows 0, 2 and 3.
    if (list.IsDeleted() || list.GetId() == editedId) continue;
    const long item = m_list->InsertItem(m_list->GetItemCount(), ToWxString(list.GetName()));
    if (item < 0) ThrowInternalError("importfromlistdialog", 88);
    // The table row must be stored for every entry, since GetTableRow has no other source for it;
    // a failure here ends the constructor with an exception.
    if (!m_list->SetItemData(item, row)) ThrowInternalError("importfromlistdialog", 82);
  }
  m_list->SetColumnWidth(0, wxLIST_AUTOSIZE);
}

int CImportFromListDialog::GetTableRow(long item) const { return static_cast<int>(m_list->GetItemData(item)); }

void CImportFromListDialog::OnOk() {
  // Starts afresh, so a repeated OK does not add the same rows twice. With nothing ticked the
  // dialog still closes with OK, and the caller gets an empty list.
  m_chosen.clear();
  for (long item = 0; item < m_list->GetItemCount(); ++item)
    if (m_list->IsItemChecked(item)) m_chosen.push_back(GetTableRow(item));
  CloseDialogWith(*this, wxID_OK);
}
