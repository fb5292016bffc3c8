// The Follow-Up Messages tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListFollowUpsProp.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "Platform/MessageBox.h"
#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/autoresponder/FollowUpsOrdering.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/PendingProspectChanges.h"
#include "Quillora/gui/base/CommonStrings.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/followupdlg/FollowUpOptionsDialog.h"
#include "Quillora/gui/importdlg/ImportFromListDialog.h"
#include "Quillora/gui/setup/TestRecipient.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingLists.h"

// Edits an ordered series of messages in memory and writes it to the table only on OK. m_items
// holds the series and the list control mirrors it: row n shows item n and carries n as its item
// data. Add, Edit, Delete, Rearrange and Import change both sides together, then call SetModified
// and ReadControls. m_items is built on *m_table, so m_table must be declared first and outlive
// it.
CListFollowUpsProp::CListFollowUpsProp(const CMailingList& list, bool modified)
    : CListPage("Follow-Up Messages", DialogHelpId(IDD_LIST_FOLLOWUPS), list, modified),
      m_table(m_list.GetFollowUps()),
      m_items(std::make_unique<CFollowUpsInMem>(*m_table)) {}

CListFollowUpsProp::~CListFollowUpsProp() = default;

void CListFollowUpsProp::CreateControls() {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* intro = new wxStaticText(this, wxID_ANY,
                                 "Click \"Add\" to create new follow-up messages. Click \"Delete\" or \"Edit\" to "
                                 "remove or change the existing ones. Note: The messages are sent in predefined "
                                 "intervals in the ascending order of the messages.");
  intro->Wrap(FromDIP(420));
  top->Add(intro, 0, wxALL, gap);

  auto* body = new wxBoxSizer(wxHORIZONTAL);
  m_listCtrl = new CListCtrlEx(this, IDC_FOLLOWUPS_LIST, wxLC_REPORT | wxLC_NO_HEADER | wxBORDER_SUNKEN);
  m_listCtrl->SetMinSize(FromDIP(wxSize(300, 200)));
  body->Add(m_listCtrl, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // Creates a button, binds it and adds it to the column. The inner lambda copies the action
  // because the parameters are gone when a click comes.
  const auto button = [&](int id, const char* label, void (CListFollowUpsProp::*action)(), int space) {
    auto* made = new wxButton(this, id, label);
    made->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { (this->*action)(); });
    buttons->Add(made, 0, wxEXPAND | wxTOP, space);
  };
  button(IDC_FOLLOWUPS_ADD, "A&dd...", &CListFollowUpsProp::Add, 0);
  button(IDC_FOLLOWUPS_DELETE, "Dele&te", &CListFollowUpsProp::Delete, gap / 2);
  button(IDC_FOLLOWUPS_EDIT, "&Edit...", &CListFollowUpsProp::Edit, gap / 2);
  button(IDC_FOLLOWUPS_UP, "Move &Up", &CListFollowUpsProp::MoveUp, 2 * gap);
  button(IDC_FOLLOWUPS_DOWN, "Move Do&wn", &CListFollowUpsProp::MoveDown, gap / 2);
  button(IDC_FOLLOWUPS_IMPORT, "&Import...", &CListFollowUpsProp::Import, 2 * gap);
  button(IDC_FOLLOWUPS_TEST, "&Test...", &CListFollowUpsProp::Test, gap / 2);
  body->Add(buttons, 0, wxLEFT, gap);
  top->Add(body, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizer(top);
  // These four need a selection; UpdateButtons enables them once there is one.
  for (int id : {IDC_FOLLOWUPS_DELETE, IDC_FOLLOWUPS_EDIT, IDC_FOLLOWUPS_UP, IDC_FOLLOWUPS_DOWN})
    FindWindow(id)->Disable();

  m_listCtrl->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  m_listCtrl->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  // Activation goes by the focused row, which need not be selected, while Edit works on the
  // selection.
  m_listCtrl->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    if (!GetSelectedRows().empty()) Edit();
  });
  m_listCtrl->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_BACK || key == WXK_DELETE)
      Delete();
    else if (key == WXK_SPACE)
      Edit();
    else
      event.Skip();
  });
  // The one column always spans the list.
  m_listCtrl->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // The control still needs the event for its own layout. Size events can come before OnInitPage
    // has inserted the column, hence the count check.
    event.Skip();
    if (m_listCtrl->GetColumnCount() > 0) m_listCtrl->SetColumnWidth(0, m_listCtrl->GetClientSize().x);
  });
}

void CListFollowUpsProp::OnInitPage() {
  wxBusyCursor busy;
  // Rows in report view need a column, so this comes before the first AppendRow.
  if (m_listCtrl->InsertColumn(0, wxString()) < 0) ThrowInternalError("listfollowupsprop", 120);
  CWaitScope wait;
  // The count is taken from the table because m_items is still empty. A count equal to the limit
  // brings up no wait text.
  if (m_table->GetCount() > kFollowUpsLoadedWithoutWait) wait.ShowResource(IDS_LOADING_FOLLOWUPS, GetSheet());
  m_items->Load();
  wait.Hide();
  for (int position = 0; position < static_cast<int>(m_items->size()); ++position) AppendRow(position);
  m_listCtrl->SetColumnWidth(0, m_listCtrl->GetClientSize().x);
  if (!m_items->empty()) FocusRow(0);
  ReadControls();
}

// The item must already be in m_items, as its name is read from there. With three rows, Add pushes
// the fourth item and passes 3, which becomes both the new row and its data.
void CListFollowUpsProp::AppendRow(int position) {
  const long row = m_listCtrl->InsertItem(m_listCtrl->GetItemCount(), ToWxString((*m_items)[position].GetName()));
  m_listCtrl->SetItemData(row, position);
}

// Rows out of range are ignored, so callers may pass the -1 that an empty list yields. Only the
// focus moves; the selection, and so what Edit and Delete act on, stays as it is.
void CListFollowUpsProp::FocusRow(int row) {
  if (row < 0 || row >= m_listCtrl->GetItemCount()) return;
  m_listCtrl->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  m_listCtrl->EnsureVisible(row);
  m_listCtrl->SetFocus();
}

void CListFollowUpsProp::ReadControls() {
  UpdateButtons();
  ReportModified();
}

// The search starts before row 0 and ends when it returns -1, so the rows come out in ascending
// order. Delete depends on that when it walks them backwards.
std::vector<int> CListFollowUpsProp::GetSelectedRows() const {
  std::vector<int> rows;
  for (long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(static_cast<int>(row));
  return rows;
}

// Gives -1 when no row has the focus.
int CListFollowUpsProp::GetFocusedRow() const {
  return static_cast<int>(m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

// With two rows selected, for example, Delete is enabled and Edit is not. The null check covers
// calls before CreateControls.
void CListFollowUpsProp::UpdateButtons() {
  if (m_listCtrl == nullptr) return;
  const std::vector<int> selected = GetSelectedRows();
  FindWindow(IDC_FOLLOWUPS_EDIT)->Enable(selected.size() == 1);
  FindWindow(IDC_FOLLOWUPS_DELETE)->Enable(!selected.empty());
  FindWindow(IDC_FOLLOWUPS_UP)->Enable(CanMoveUp(selected));
  FindWindow(IDC_FOLLOWUPS_DOWN)->Enable(CanMoveDown(selected, m_listCtrl->GetItemCount()));
}

// Names are in row order, so the row Edit passes beside them is the index of the item's own name.
// Add passes -1, as its item has no row yet.
std::vector<std::string> CListFollowUpsProp::CollectNames() const {
  std::vector<std::string> names;
  for (long row = 0; row < m_listCtrl->GetItemCount(); ++row) names.push_back(ToUtf8(m_listCtrl->GetItemText(row)));
  return names;
}

void CListFollowUpsProp::Add() {
  CFollowUpItem item;  // a default follow-up with a new identifier
  CFollowUpOptionsDialog dialog(m_list.GetMemberCustomFields()->GetFieldNames(), CollectNames(), -1, item, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_items->push_back(item);
  AppendRow(static_cast<int>(m_items->size()) - 1);
  FocusRow(m_listCtrl->GetItemCount() - 1);
  SetModified();
  ReadControls();
}

void CListFollowUpsProp::Edit() {
  const std::vector<int> selected = GetSelectedRows();
  if (selected.size() != 1) return;
  const int row = selected.front();
  // The position comes from the item data, which Delete and RefreshRows must therefore keep in
  // step with the rows.
  const auto position = static_cast<size_t>(m_listCtrl->GetItemData(row));
  // The dialog works on a copy, so cancelling leaves the series as it was.
  CFollowUpItem copy = (*m_items)[position];
  CFollowUpOptionsDialog dialog(m_list.GetMemberCustomFields()->GetFieldNames(), CollectNames(), row, copy, this);
  if (dialog.ShowModal() != wxID_OK) return;
  (*m_items)[position] = copy;
  m_listCtrl->SetItemText(row, ToWxString(copy.GetName()));
  SetModified();
  ReadControls();
}

void CListFollowUpsProp::Delete() {
  const std::vector<int> selected = GetSelectedRows();
  if (selected.empty()) return;
  // No is the default button, so pressing Enter at once deletes nothing.
  if (AppMessageBoxId(this, IDP_DELETE_SELECTION,
                      Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2) == Platform::IDNO)
    return;
  {
    std::unique_ptr<wxWindowUpdateLocker> frozen;
    // Freezing is only for several rows. The inner block ends the freeze before the focus is
    // moved.
    if (selected.size() > 1) frozen = std::make_unique<wxWindowUpdateLocker>(m_listCtrl);
    // Largest first, so the rows and positions still to go keep their indices.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row) m_listCtrl->DeleteItem(*row);
    // Rows serve as positions here, which holds only while row n shows item n.
    RemovePositions(*m_items, selected);
    // Closes the gaps in the data. Deleting rows 1 and 3 of five leaves the data 0, 2, 4, which
    // become 0, 1, 2 to match the shortened m_items.
    for (long row = 0; row < m_listCtrl->GetItemCount(); ++row) m_listCtrl->SetItemData(row, row);
  }
  FocusRow(FocusAfterRemoval(selected, m_listCtrl->GetItemCount()));
  // FocusRow returns early when the list has become empty, so the keyboard focus is set here as
  // well.
  m_listCtrl->SetFocus();
  SetModified();
  ReadControls();
}

void CListFollowUpsProp::MoveUp() { Rearrange(true); }
void CListFollowUpsProp::MoveDown() { Rearrange(false); }

void CListFollowUpsProp::Rearrange(bool up) {
  const std::vector<int> selected = GetSelectedRows();
  const int start = MoveSelected(*m_items, selected, up);
  // A negative start means that nothing was moved, so marks and rows stay and the page is not
  // marked modified.
  if (start < 0) return;
  {
    wxWindowUpdateLocker frozen(m_listCtrl);
    // The marks move one place each; with a gap in the selection the items closed up
    // into one block, so the marks and the block differ there.
    for (int row : selected) m_listCtrl->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    // A separate pass, after all old marks are cleared. In one pass, moving rows 2 and 3 down
    // would mark 3 and then clear it again, leaving only 4 selected.
    for (int row : selected)
      m_listCtrl->SetItemState(row + (up ? -1 : 1), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Rows above the first one affected keep their text. Moving down changes nothing before the
    // first selected row.
    RefreshRows(up ? start : selected.front());
  }
  SetModified();
  ReadControls();
}

// Needs as many rows as items, as it rewrites existing rows and neither adds nor removes any.
void CListFollowUpsProp::RefreshRows(int first) {
  for (int row = first; row < m_listCtrl->GetItemCount(); ++row) {
    m_listCtrl->SetItemText(row, ToWxString((*m_items)[static_cast<size_t>(row)].GetName()));
    m_listCtrl->SetItemData(row, row);
  }
}

void CListFollowUpsProp::Import() {
  CImportFromListDialog dialog(this, m_list);
  if (dialog.ShowModal() != wxID_OK) return;
  CMailingLists& lists = GetMailingLists();
  for (int tableRow : dialog.GetChosenRows()) {
    CMailingList source = lists.GetAt(tableRow);
    if (source.IsDeleted()) continue;
    // Declared before the in-memory series built on it, so it is destroyed after it.
    std::unique_ptr<CFollowUps> table = source.GetFollowUps();
    CFollowUpsInMem imported(*table);
    imported.Load();
    for (const CFollowUpItem& item : imported) {
      // A fresh identifier: the same series imported twice must not share message files
      // or the mark prospects keep of their last follow-up.
      CFollowUpItem copy;
      // The names are collected again for each item, so those added earlier in this import count
      // as taken too.
      copy.SetName(FreeFollowUpName(item.GetName(), CollectNames()));
      copy.SetIntervalHours(item.GetIntervalHours());
      copy.GetMessage() = item.GetMessage();
      m_items->push_back(copy);
      AppendRow(static_cast<int>(m_items->size()) - 1);
      FocusRow(m_listCtrl->GetItemCount() - 1);
      // Set per item, so choosing only autoresponders without follow-ups leaves the page
      // unmodified.
      SetModified();
    }
  }
  ReadControls();
}

// Returns true when the caller may go on: there is nothing to apply, or the user agreed and it was
// applied. An answer other than Yes gives false and applies nothing.
bool CListFollowUpsProp::ApplyPendingProspectChanges(IPendingProspectChanges* prospects, wxWindow* sheet) {
  if (prospects == nullptr || !prospects->HasUnappliedProspectChanges()) return true;
  if (AppMessageBox(sheet, kApplyProspectsFirst, Platform::MB_YESNO | Platform::MB_ICONQUESTION) != Platform::IDYES) {
    if (sheet != nullptr) sheet->Refresh();
    return false;
  }
  prospects->ApplyProspectChanges();
  return true;
}

void CListFollowUpsProp::Test() {
  CTestRecipient recipient;
  // Told before anything is asked or stored: a new autoresponder is saved only by OK,
  // which closes the sheet, and until then no pass would hand it its test messages.
  if (!recipient.CanSendFrom(GetSheet(), m_list)) return;
  CListPropertySheet* sheet = GetListSheet();
  // Without a sheet the null pointer counts as nothing pending. Refusing to apply the changes ends
  // the test before a recipient is asked for.
  if (!ApplyPendingProspectChanges(sheet != nullptr ? sheet->GetPendingProspectChanges() : nullptr, GetSheet()))
    return;
  if (recipient.Ask(GetSheet()))
    for (const CFollowUpItem& item : *m_items) recipient.SendTestMessage(m_list, item.GetMessage());
  recipient.RequestImmediateSend();
}

void CListFollowUpsProp::OnOK() {
  if (!GetListSheet()->AreAllPagesValid()) return;
  // An untouched page writes nothing to the table.
  if (IsModified()) SaveFollowUps();
}

void CListFollowUpsProp::SaveFollowUps() {
  CWaitScope wait;
  // Shown before the lock is requested, so the text also covers time spent waiting for the mutex.
  wait.ShowResource(IDS_UPDATING_FOLLOWUPS, GetSheet());
  Platform::NamedMutexLock lock(m_table->GetMutex());
  InvalidateAll();
  m_items->Save();
  // Comes last, so a Save that throws leaves the page marked as modified.
  m_modified = false;
}
