// The list mechanics of the word and address dialogs.
#include "Quillora/gui/ruledialogs/EntryListDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/CommonStrings.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"

// Runs an editable list of text entries, including the choice of the row that gets the focus mark
// after a deletion. The list control is the only store of the entries: Finish fills it, Add and
// DeleteSelected change it, and GetEntries reads it back. The constructor builds the controls but
// leaves the options sizer empty, so a derived constructor adds its own controls there and then
// calls Finish. Ok leads to the derived Commit, and the two Update methods keep the buttons in
// step with the edit box and the selection.
long FocusAfterDeleting(std::vector<long> deleted, long countBefore) {
  const long remaining = countBefore - static_cast<long>(deleted.size());
  if (deleted.empty() || remaining <= 0) return remaining > 0 ? 0 : -1;
  const auto [lowest, highest] = std::minmax_element(deleted.begin(), deleted.end());
  // The row after the highest deleted one moves up by the number of deleted rows. Deleting rows 1
  // and 3 of 5 gives 3 - 2 + 1 = 2, which was row 4 before.
  long focus = *highest - static_cast<long>(deleted.size()) + 1;
  // Deleting rows 3 and 4 of 5 gives 3, but only rows 0 to 2 remain, so the row before the lowest
  // deleted one is taken: 3 - 1 = 2. If row 0 was deleted too this yields -1, which the last line
  // raises to 0.
  if (focus >= remaining) focus = *lowest - 1;
  return std::max(focus, 0L);
}

CEntryListDialog::CEntryListDialog(wxWindow* parent, const wxString& title, int templateNumber, const wxString& prompt,
                                   const wxString& listLabel, int editId, int maxLength, bool trimOnAdd)
    : wxDialog(parent, wxID_ANY, title), m_trimOnAdd(trimOnAdd) {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, prompt), 0, wxLEFT | wxRIGHT | wxTOP, gap);
  auto* editRow = new wxBoxSizer(wxHORIZONTAL);
  m_edit = new wxTextCtrl(this, editId, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1));
  m_edit->SetMaxLength(maxLength);
  editRow->Add(m_edit, 1, wxALIGN_CENTER_VERTICAL);
  m_add = new wxButton(this, IDC_ENTRY_ADD, "&Add");
  editRow->Add(m_add, 0, wxLEFT, gap);
  top->Add(editRow, 0, wxEXPAND | wxALL, gap);
  top->Add(new wxStaticText(this, wxID_ANY, listLabel), 0, wxLEFT | wxRIGHT, gap);
  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  m_list = new CListCtrlEx(this, IDC_ENTRY_LIST, wxLC_REPORT | wxLC_NO_HEADER);
  m_list->SetMinSize(wxSize(FromDIP(300), FromDIP(140)));
  listRow->Add(m_list, 1, wxEXPAND);
  m_delete = new wxButton(this, IDC_ENTRY_DELETE, "&Delete");
  listRow->Add(m_delete, 0, wxLEFT, gap);
  top->Add(listRow, 1, wxEXPAND | wxALL, gap);
  m_options = new wxBoxSizer(wxVERTICAL);
  top->Add(m_options, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);

  // The OK button gets its own id instead of wxID_OK, so the standard OK handling of wxDialog does
  // not close the dialog past Commit. It has to exist before the lookup by that id below.
  top->Add(MakeDialogButtons(this, DialogHelp::kWith, IDC_ENTRY_OK), 0, wxEXPAND | wxALL, gap);
  m_ok = static_cast<wxButton*>(FindWindow(IDC_ENTRY_OK));
  SetSizer(top);

  m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); });
  m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
  m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); });
  m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateDefaultButton(); });
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateDeleteButton(); });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateDeleteButton(); });
  m_list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    if (event.GetKeyCode() == WXK_BACK || event.GetKeyCode() == WXK_DELETE)
      DeleteSelected();
    else
      event.Skip();
  });
  // Enter adds what is typed, or closes as OK when nothing is; a focused button keeps its
  // own Enter.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    if (!enter || event.GetModifiers() != wxMOD_NONE || dynamic_cast<wxButton*>(FindFocus()) != nullptr) {
      event.Skip();
      return;
    }
    if (!m_edit->GetValue().empty())
      Add();
    else
      Ok();
  });
  RouteHelpRequests(this, [templateNumber] { return DialogHelpId(templateNumber); });
}

// The column must exist before rows are inserted in report mode, and its width is taken only after
// the sizer has sized the dialog. An empty list gets neither a focus mark nor the keyboard focus.
void CEntryListDialog::Finish(const std::vector<std::string>& entries) {
  m_list->AppendColumn(wxString());
  for (const std::string& entry : entries) m_list->InsertItem(m_list->GetItemCount(), ToWxString(entry));
  GetSizer()->SetSizeHints(this);
  m_list->SetColumnWidth(0, m_list->GetClientSize().GetWidth());
  if (m_list->GetItemCount() > 0) {
    m_list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_list->SetFocus();
  }
  UpdateDefaultButton();
  UpdateDeleteButton();
}

std::vector<std::string> CEntryListDialog::GetEntries() const {
  std::vector<std::string> entries;
  for (long row = 0; row < m_list->GetItemCount(); ++row) entries.push_back(ToUtf8(m_list->GetItemText(row)));
  return entries;
}

void CEntryListDialog::UpdateDefaultButton() {
  // Blanks alone count as nothing typed here, whatever m_trimOnAdd says.
  const bool typed = !TrimText(ToUtf8(m_edit->GetValue())).empty();
  m_add->Enable(typed);
  (typed ? m_add : m_ok)->SetDefault();
}

void CEntryListDialog::UpdateDeleteButton() { m_delete->Enable(m_list->GetSelectedItemCount() > 0); }

// Duplicates are not checked for; the entry always goes to the end.
void CEntryListDialog::Add() {
  std::string entry = ToUtf8(m_edit->GetValue());
  if (m_trimOnAdd) entry = TrimText(entry);
  const long row = m_list->InsertItem(m_list->GetItemCount(), ToWxString(entry));
  m_list->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  m_list->EnsureVisible(row);
  // Clear sends wxEVT_TEXT, which runs UpdateDefaultButton: "&Add" is disabled again and OK
  // becomes the default.
  m_edit->Clear();
  m_edit->SetFocus();
}

void CEntryListDialog::DeleteSelected() {
  std::vector<long> selected;
  for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    selected.push_back(row);
  if (selected.empty()) return;
  // A single row goes without a question. For several, the second button, No, is the default, so a
  // hasty Enter keeps the rows.
  if (selected.size() > 1 &&
      AppMessageBoxId(IDP_DELETE_SELECTION, Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2) !=
          Platform::IDYES)
    return;
  const long countBefore = m_list->GetItemCount();
  // Sorting through reverse iterators gives descending order. Deleting from the bottom up keeps
  // the remaining row numbers valid; going upwards, each deletion would shift the rows still to be
  // deleted.
  std::sort(selected.rbegin(), selected.rend());
  for (long row : selected) m_list->DeleteItem(row);
  const long focus = FocusAfterDeleting(selected, countBefore);
  if (focus >= 0) m_list->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  m_list->SetFocus();
  UpdateDeleteButton();
}

void CEntryListDialog::Ok() {
  Commit();  // throws to keep the dialog open
  CloseDialogWith(*this, wxID_OK);
}
