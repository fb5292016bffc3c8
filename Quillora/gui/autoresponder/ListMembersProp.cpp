// The Prospects tab of the autoresponder sheet: the list, its staged changes, the find and
// follow-up commands, the imports and the export.
#include "Quillora/gui/autoresponder/ListMembersProp.h"

#include <algorithm>
#include <ctime>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "Platform/AsciiCase.h"
#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/followup/FollowUpSeries.h"
#include "Quillora/engine/followup/FollowUpStrings.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/CommonStrings.h"
#include "Quillora/gui/base/FileChooser.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/importdlg/ImportColumnsDialog.h"
#include "Quillora/gui/importdlg/ImportFromDialog.h"
#include "Quillora/gui/importdlg/ImportFromListDialog.h"
#include "Quillora/gui/prospects/FindMemberDialog.h"
#include "Quillora/gui/prospects/FollowUpChoice.h"
#include "Quillora/gui/prospects/ListMemberDialog.h"
#include "Quillora/gui/prospects/ReplaceMemberDialog.h"
#include "Quillora/gui/setup/StringListDialog.h"
#include "Quillora/gui/transfer/DelimitedText.h"
#include "Quillora/gui/transfer/ImportBuilder.h"
#include "Quillora/messaging/DataFieldCatalogues.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"


namespace {

// Shows the prospects in a virtual list and stages additions, edits, deletions and imports until
// the sheet's OK. New rows and edited copies live in a work table; m_staging gives stored and work
// rows one common numbering and holds the displayed order, the removed rows and the pairs of copy
// and original. GetMemberAt turns such a number into a row. OnInitPage takes the prospect change
// mutex and fills the display; OnOK writes the staged state through ApplyChanges, OnCancel empties
// the work table, and both then release the mutex. Export reads the displayed rows, staged ones
// included.
constexpr const char* kManualSource = "Manual";
constexpr const char* kFollowUpsPending =
    "You have modified the follow-up messages list. You must apply changes made to the follow-up list in order "
    "to view and edit the prospects database.\n\nDo you want to make the changes permanent?\n\nYes\tApply changes "
    "(you will not be able to revert them with 'Cancel' afterwards)\n\nNo\tDo not apply changes (you will not be "
    "able to view and edit prospects";
constexpr const char* kAskOptIn =
    "Would you like to send opt-in confirmations to the new prospects?\n\n\nYes - new prospects are initially be "
    "marked as inactive; each prospect needs to authorize\ninclusion in the mailing list by replying to the "
    "confirmation message\n\nNo - all new prospects are marked as active; the program does not send any "
    "confirmation messages";
constexpr const char* kAskColumnNames =
    "Does the file contain column names in the first row?\n\n\nYes\tTreat the first row as names of the "
    "columns\n\nNo\tTreat the first row as data";
constexpr const char* kNoOptInMessage = "No opt-in confirmation message specified.";
constexpr const char* kImportFilter =
    "Tab delimited (*.txt)|*.txt|Comma delimited (*.txt; *.csv)|*.txt;*.csv|All Files (*.*)|*.*";
constexpr const char* kExportFilter = "Comma Separated Values (*.csv; *.txt)|*.csv;*.txt";
// Filter indexes count from zero, so this is the second entry of kImportFilter and must follow if
// the entries are reordered.
constexpr int kCommaFilterIndex = 1;
// Columns "Email", "Name" and the custom values "Column1" .. "Column64".
constexpr int kExportCustomColumns = 64;

bool AskYesNo(wxWindow* parent, std::string_view text) {
  return AppMessageBox(parent, text, Platform::MB_YESNO | Platform::MB_ICONQUESTION) == Platform::IDYES;
}

// Raises the page's update guard for a scope, so cache hints wait for the bulk change.
class CGuardRaise {
 public:
  // A counter rather than a flag, because scopes nest: Reload raises it to 1, Populate to 2, and
  // when Populate ends it is back at 1, so hints stay blocked until Reload ends too.
  explicit CGuardRaise(int& guard) : m_guard(guard) { ++m_guard; }
  ~CGuardRaise() { --m_guard; }
  CGuardRaise(const CGuardRaise&) = delete;
  CGuardRaise& operator=(const CGuardRaise&) = delete;

 private:
  int& m_guard;
};

}  // namespace

// The virtual list: every text comes from the page when the list draws it.
class CListMembersProp::CMembersList : public CListCtrlEx {
 public:
  CMembersList(CListMembersProp* page, wxWindow* parent)
      : CListCtrlEx(parent, IDC_MEMBERS_LIST, wxLC_REPORT | wxLC_VIRTUAL), m_page(page) {}

 protected:
  // The item is a position in the displayed order, not a record number; the page does the
  // translation.
  wxString OnGetItemText(long item, long column) const override {
    return ToWxString(m_page->GetCellText(item, column));
  }

 private:
  CListMembersProp* m_page;
};

CListMembersProp::CListMembersProp(const CMailingList& list, bool modified)
    : CListPage("Prospects", DialogHelpId(IDD_LIST_MEMBERS), list, modified),
      m_changeMutex(kProspectChangeMutexName),
      m_members(m_list.GetMembers()),
      m_work(std::make_unique<CMembers>(JoinPath(GetAppDataFolder(), kProspectWorkTableName), false)) {
  // The staging needs the number of stored rows to tell a stored row's number from a work row's,
  // so it gets it before any command can ask for a number.
  m_staging.Reset(m_members->GetCount());
}

// Cleans up when the sheet goes away, also without OK or Cancel. An exception leaving a destructor
// would end the program, hence the catch around the table access. The mutex is released only if
// OnOK or OnCancel has not done so, which m_changeLocked records.
CListMembersProp::~CListMembersProp() {
  try {
    m_work->RemoveAll();
  } catch (...) {
    // A work table left behind is emptied by the next tab that opens.
  }
  if (m_changeLocked) m_changeMutex.Unlock();
}

void CListMembersProp::CreateControls() {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY,
                            "Click Add to enter a prospect by hand, or Import to take prospects from a file or "
                            "from other autoresponders."),
           0, wxALL, gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_listCtrl = new CMembersList(this, this);
  m_listCtrl->SetMinSize(FromDIP(wxSize(420, 260)));
  row->Add(m_listCtrl, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const std::pair<int, const char*> labels[] = {
      {IDC_MEMBERS_ADD, "A&dd..."},           {IDC_MEMBERS_EDIT, "&Edit..."},   {IDC_MEMBERS_DELETE, "Dele&te"},
      {IDC_MEMBERS_FIND, "Fi&nd..."},         {IDC_MEMBERS_FIND_NEXT, "Find &Next..."},
      {IDC_MEMBERS_FOLLOW_UP, "Follow &Up..."}, {IDC_MEMBERS_STOP, "S&top"},
      {IDC_MEMBERS_IMPORT, "&Import..."},     {IDC_MEMBERS_EXPORT, "E&xport..."},
  };
  for (const auto& [id, label] : labels) {
    auto* button = new wxButton(this, id, label);
    buttons->Add(button, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
    // The extra space splits the column into three groups: editing and finding, follow-ups, and
    // transfer.
    if (id == IDC_MEMBERS_FIND_NEXT || id == IDC_MEMBERS_STOP) buttons->AddSpacer(gap);
  }
  row->Add(buttons, 0, wxLEFT, gap);
  top->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizer(top);

  // These need a selection or a search result, and neither exists yet. Find and Export are left to
  // Exchange, which looks at the item count.
  for (int id : {IDC_MEMBERS_EDIT, IDC_MEMBERS_DELETE, IDC_MEMBERS_FIND_NEXT, IDC_MEMBERS_FOLLOW_UP,
                 IDC_MEMBERS_STOP})
    GetButton(id)->Disable();

  const std::pair<int, void (CListMembersProp::*)()> commands[] = {
      {IDC_MEMBERS_ADD, &CListMembersProp::Add},           {IDC_MEMBERS_EDIT, &CListMembersProp::Edit},
      {IDC_MEMBERS_DELETE, &CListMembersProp::Delete},     {IDC_MEMBERS_FIND, &CListMembersProp::Find},
      {IDC_MEMBERS_FIND_NEXT, &CListMembersProp::FindNext}, {IDC_MEMBERS_FOLLOW_UP, &CListMembersProp::FollowUp},
      {IDC_MEMBERS_STOP, &CListMembersProp::Stop},         {IDC_MEMBERS_IMPORT, &CListMembersProp::Import},
      {IDC_MEMBERS_EXPORT, &CListMembersProp::Export},
  };
  // The command is copied into the capture by an initializer because a structured binding cannot
  // be captured by its plain name before C++20.
  for (const auto& [id, command] : commands)
    GetButton(id)->Bind(wxEVT_BUTTON, [this, command = command](wxCommandEvent&) { (this->*command)(); });

  m_listCtrl->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  m_listCtrl->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  m_listCtrl->Bind(wxEVT_LIST_CACHE_HINT, [this](wxListEvent& event) { OnCacheHint(event.GetCacheFrom(), event.GetCacheTo()); });
  m_listCtrl->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    if (m_listCtrl->GetSelectedItemCount() > 0) Edit();
  });
  m_listCtrl->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    switch (event.GetKeyCode()) {
      case WXK_SPACE: Edit(); break;
      case WXK_BACK:
      case WXK_DELETE: Delete(); break;
      // Other keys are passed on, so the list keeps its own handling of arrows, paging and the
      // like.
      default: event.Skip();
    }
  });
}

wxButton* CListMembersProp::GetButton(int id) const { return static_cast<wxButton*>(FindWindow(id)); }

void CListMembersProp::OnInitPage() {
  wxBusyCursor busy;
  // A simple list has no follow-up series, so there is nothing to choose or stop.
  if (m_list.IsSimple()) {
    GetButton(IDC_MEMBERS_FOLLOW_UP)->Hide();
    GetButton(IDC_MEMBERS_STOP)->Hide();
  }
  m_listCtrl->AppendColumn("Name");
  m_listCtrl->AppendColumn("Email address");
  m_listCtrl->AppendColumn("Next follow-up");
  m_listCtrl->AppendColumn("Status");
  SizeColumns();
  // Before any table lock: the worker's prospect actions wait on this one and give up.
  m_changeMutex.Lock();
  // Set after Lock has returned: if locking throws, the destructor must not unlock a mutex that
  // the page does not hold.
  m_changeLocked = true;
  // Runs with the mutex held, so the displayed rows are gathered after prospect actions have been
  // shut out.
  Reload();
  Exchange();
}

// Divides the list's width among the four columns in thirtieths: the shares 10, 10, 6 and 4 add up
// to 30, so a width of 600 gives 200, 200, 120 and 80. An unchanged width returns early, which
// keeps columns the user has dragged as they are when the tab is entered again.
void CListMembersProp::SizeColumns() {
  const int width = m_listCtrl->GetClientSize().GetWidth();
  if (width == m_columnsWidth) return;
  m_columnsWidth = width;
  const int shares[] = {10, 10, 6, 4};
  for (int column = 0; column < 4; ++column) m_listCtrl->SetColumnWidth(column, shares[column] * width / 30);
}

// Lets the tab open only when the follow-up series is settled. The "Next follow-up" column reads
// the stored series, not the other page's copy, so unsaved changes there must be stored first;
// answering No returns false and the tab is not entered.
bool CListMembersProp::OnSetActive() {
  // A tab made while the sheet was still being laid out had no real width yet.
  SizeColumns();
  CListPropertySheet* sheet = GetListSheet();
  if (sheet == nullptr) return true;
  auto* followUps = dynamic_cast<CListPage*>(sheet->FindPage(ListPageKind::kFollowUps));
  if (followUps == nullptr || !followUps->IsModified()) return true;
  if (AskYesNo(sheet, kFollowUpsPending)) {
    followUps->StoreNow();
    return true;
  }
  sheet->Refresh();
  sheet->Update();
  return false;
}

// Reports the modified flag to the sheet and matches Find and Export to whether the list has
// items. Call it after changing the flag or the item count.
void CListMembersProp::Exchange() {
  ReportModified();
  const bool any = m_listCtrl->GetItemCount() > 0;
  GetButton(IDC_MEMBERS_FIND)->Enable(any);
  GetButton(IDC_MEMBERS_EXPORT)->Enable(any);
}

void CListMembersProp::UpdateButtons() {
  const int selected = m_listCtrl->GetSelectedItemCount();
  // Edit works on a single row, while the three commands below take a whole selection.
  GetButton(IDC_MEMBERS_EDIT)->Enable(selected == 1);
  for (int id : {IDC_MEMBERS_DELETE, IDC_MEMBERS_FOLLOW_UP, IDC_MEMBERS_STOP}) GetButton(id)->Enable(selected > 0);
}

// Collects the selected positions in ascending order. The search starts at -1, which means before
// the first item, and ends when -1 comes back. Commands work on this copy, so they may change the
// selection as they go.
std::vector<long> CListMembersProp::SelectedItems() const {
  std::vector<long> items;
  long item = -1;
  while ((item = m_listCtrl->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1) items.push_back(item);
  return items;
}

void CListMembersProp::Reload() {
  CGuardRaise guard(m_updateGuard);
  m_staging.Reset(m_members->GetCount());
  // Search results hold row numbers, which mean nothing once the staging starts over.
  m_findResults.clear();
  // Emptied before Populate runs, so the rebuilt display contains stored rows only and no leftover
  // copy can be applied.
  m_work->RemoveAll();
  Populate();
}

void CListMembersProp::Populate() {
  {
    wxBusyCursor busy;
    // Held over the count and the scan, so both see the same table, and given up before the list
    // is touched.
    Platform::NamedMutexLock lock(m_members->GetMutex());
    const int count = m_members->GetCount();
    std::vector<int>& display = m_staging.Display();
    display.reserve(static_cast<size_t>(count));
    // Deleted records are left out, so item and record numbers drift apart: with records 0 to 4
    // and record 2 deleted, the display holds 0, 1, 3, 4 and item 2 is record 3. The loop appends,
    // so the display must be empty beforehand.
    for (int record = 0; record < count; ++record)
      if (!m_members->GetAt(record).IsDeleted()) display.push_back(record);
  }
  wxWindowUpdateLocker frozen(m_listCtrl);
  CGuardRaise guard(m_updateGuard);
  m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
  if (!m_staging.Display().empty()) {
    m_listCtrl->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_listCtrl->SetFocus();
  }
}

CMember CListMembersProp::GetMemberAt(int number) {
  // A stored row's number is its record number; a work row's number must first be turned back into
  // a record of the work table.
  if (m_staging.IsStored(number)) return m_members->GetAt(number);
  return m_work->GetAt(m_staging.WorkRecord(number));
}

std::string CListMembersProp::GetCellText(long item, long column) {
  const std::vector<int>& display = m_staging.Display();
  // A pruned item may be asked for once more before the list hears of its removal.
  if (item < 0 || static_cast<size_t>(item) >= display.size()) return {};
  CMember row = GetMemberAt(display[static_cast<size_t>(item)]);
  // A row can be deleted while its number is still displayed. It shows blank until OnCacheHint
  // prunes it.
  if (row.IsDeleted()) return {};
  switch (column) {
    case 0: return JoinFullName(row.GetFirstName(), row.GetMiddleName(), row.GetLastName());
    case 1: return row.GetEmail();
    case 2: {
      std::unique_ptr<CFollowUps> followUps = m_list.GetFollowUps();
      return GetMemberNextFollowUpName(*followUps, row);
    }
    case 3: return row.IsInactive() ? "Inactive" : "Active";
    default: return {};
  }
}

// Removes deleted rows from the display as the list is about to draw them. WalkForLive looks from
// the first hinted item for enough live rows to fill a page, and PruneDeleted takes the dead
// numbers in that range out of the display; the list then drops the same items. Rows outside the
// range wait for a later hint.
void CListMembersProp::OnCacheHint(long lo, long /*hi*/) {
  // During a bulk change the display and the list's item count may differ, so pruning then would
  // remove the wrong items.
  if (m_updateGuard > 0) return;
  Exchange();
  // The list may report no visible rows while it is very small; the walk still needs a page of at
  // least one.
  const long perPage = std::max(m_listCtrl->GetCountPerPage(), 1);
  auto isDeleted = [this](int number) { return GetMemberAt(number).IsDeleted(); };
  const CProspectStaging::PruneRange range = m_staging.WalkForLive(lo, perPage, isDeleted);
  // An inverted range means that there is nothing to prune.
  if (range.hi < range.lo) return;
  std::unique_ptr<wxBusyCursor> busy;
  if (range.longWalk) busy = std::make_unique<wxBusyCursor>();
  if (ShouldAdviseCompression(range.lo, range.hi, perPage, m_staging.Display().size())) m_compressionAdvised = true;
  const std::vector<long> pruned = m_staging.PruneDeleted(range.lo, range.hi, isDeleted);
  if (pruned.empty()) return;
  // The items go now, in the same step as their numbers: a command that runs before the
  // toolkit's idle work (a key pressed as the list repaints) must find the list and the
  // display list in step, or its item numbers name the wrong rows. The hint comes while
  // the list paints; deleting only queues a redraw, and the rest of this painting reads
  // the shortened display list (items past its end show no text).
  CGuardRaise guard(m_updateGuard);
  // Deleting an item moves the later ones up by one, so the order in which PruneDeleted returns
  // the positions matters and must be kept.
  for (long item : pruned) m_listCtrl->DeleteItem(item);
  Exchange();
}

int CListMembersProp::RunMemberDialog(CMember& row, std::vector<int> excluded) {
  std::unique_ptr<CMemberCustomFields> names = m_list.GetMemberCustomFields();
  // The dialog reads the excluded numbers when it ends: this copy outlives it.
  CListMemberDialog dialog(row, *m_members, *names, excluded, m_list, this);
  return dialog.ShowModal();
}

void CListMembersProp::DeleteWorkRecord(int record) { m_work->GetAt(record).Delete(); }

void CListMembersProp::Add() {
  // The dialog needs a row to fill in, so the work record is created first. Its number joins the
  // display only after OK; until then a cancel or a failure just deletes the record.
  const int record = m_work->Add();
  const int number = m_staging.NumberOfWork(record);
  CMember row = GetMemberAt(number);
  bool added = false;
  try {
    row.SetLastFollowUpTime(std::time(nullptr));
    if (RunMemberDialog(row, m_staging.Removed()) != wxID_OK) {
      row.Delete();
      return;
    }
    SetModified();
    Exchange();
    m_staging.Display().push_back(number);
    // Tells the handler below whether the display already ends with the new number. Without it, a
    // failure before the push would take away another row's number.
    added = true;
    const long last = static_cast<long>(m_staging.Display().size()) - 1;
    m_listCtrl->SetItemCount(last + 1);
    m_listCtrl->EnsureVisible(last);
    m_listCtrl->SetItemState(last, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_listCtrl->SetFocus();
    Exchange();
  } catch (...) {
    if (added) {
      m_staging.Display().pop_back();
      m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
    }
    row.Delete();
    throw;
  }
}

// Edits the first selected row. A stored row is copied to the work table and the copy is edited,
// so the original stays untouched until ApplyChanges. A work row, whether new or the copy from an
// earlier edit, is edited in place, and then copy equals shown.
void CListMembersProp::Edit() {
  const std::vector<long> items = SelectedItems();
  if (items.empty()) return;
  const size_t item = static_cast<size_t>(items.front());
  const int shown = m_staging.Display().at(item);
  int copy = shown;
  std::vector<int> excluded = m_staging.Removed();
  if (m_staging.IsStored(shown)) {
    CMember stored = m_members->GetAt(shown);
    copy = m_staging.NumberOfWork(m_work->Add([&](CMember& to) { to.CopyFrom(stored); }));
    // The copy starts with the same values as its original, so the original is excluded for the
    // dialog along with the removed rows.
    excluded.push_back(shown);
  }
  CMember row = GetMemberAt(copy);
  int result = wxID_CANCEL;
  try {
    result = RunMemberDialog(row, excluded);
  } catch (...) {
    // No copy may reach the apply step without its pairing.
    if (copy != shown) row.Delete();
    throw;
  }
  if (result != wxID_OK) {
    if (copy != shown) row.Delete();
    return;
  }
  SetModified();
  Exchange();
  // Swaps the copy in at the same position and pairs it with its original, so that ApplyChanges
  // can write it back to the right row. It comes after OK because an unconfirmed copy has no place
  // in the display.
  m_staging.ConfirmEdit(item, shown, copy);
  m_listCtrl->RefreshItem(static_cast<long>(item));
}

void CListMembersProp::Delete() {
  std::vector<long> items = SelectedItems();
  if (items.empty()) return;
  // A single row goes without a question. For several, No is the default button, so a stray Enter
  // deletes nothing.
  if (items.size() > 1 &&
      AppMessageBoxId(this, IDP_DELETE_SELECTION, Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2) !=
          Platform::IDYES)
    return;
  CWaitScope wait;
  // Up to 100 rows are deleted without a wait window; from 101 on the text is shown and
  // cancellation is checked as the work records are deleted.
  const bool pump = items.size() > 100;
  if (pump) wait.ShowResource(IDS_MEMBERS_REMOVING, this, 0);
  long focus = -1;
  {
    wxWindowUpdateLocker frozen(m_listCtrl);
    CGuardRaise guard(m_updateGuard);
    wxBusyCursor busy;
    // The selection is kept by position, and after the deletion the same positions would belong to
    // other rows.
    m_listCtrl->DeselectAll();
    try {
      // The staging does the removal and calls back for work records that have to be deleted;
      // stored rows are merely marked here. It returns the item to focus, or a negative number if
      // there is none.
      focus = m_staging.DeleteItems(items, [this, pump](int record) {
        if (pump) IsWaitCancelled();
        DeleteWorkRecord(record);
      });
    } catch (...) {
      // Some rows may be gone already when this is reached, so the list takes its count from what
      // the display holds now.
      m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
      throw;
    }
    m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
    if (focus >= 0) {
      m_listCtrl->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
      m_listCtrl->SetFocus();
    }
    m_listCtrl->Refresh();
  }
  SetModified();
  Exchange();
  UpdateButtons();
}

// Appends the numbers of the matching rows, stored ones first, then work rows, and tells whether
// it added any. An edited prospect is found through its copy, because its original counts as
// removed. Example: results holds 2 numbers, the stored table adds 2 more of which 1 is staged for
// removal, and the work table adds 1; results ends with 4 and the answer is true.
bool CListMembersProp::Search(const std::string& text, std::vector<int>& results, bool allFields, bool pump) {
  const size_t before = results.size();
  m_members->Find(text, results, allFields);
  if (pump) IsWaitCancelled();
  // Starts at the old size, so numbers the caller already had in the vector are left alone.
  m_staging.DropRemoved(results, before);
  std::vector<int> work;
  m_work->Find(text, work, allFields);
  if (pump) IsWaitCancelled();
  for (int record : work) results.push_back(m_staging.NumberOfWork(record));
  return results.size() > before;
}

void CListMembersProp::Find() {
  CFindMemberDialog dialog(this);
  if (dialog.ShowModal() != wxID_OK) return;
  bool found = false;
  {
    CWaitScope wait;
    wait.Show("Searching", this, 0);
    m_findResults.clear();
    found = Search(dialog.GetSearchText(), m_findResults, dialog.IsSearchAllFields(), false);
  }
  if (!found) {
    GetButton(IDC_MEMBERS_FIND_NEXT)->Disable();
    AppMessageBoxId(this, IDS_MEMBERS_NOT_FOUND, Platform::MB_OK);
    return;
  }
  // The first result is selected right away, so Find Next has work only from the second one on.
  GetButton(IDC_MEMBERS_FIND_NEXT)->Enable(m_findResults.size() > 1);
  m_findCursor = 0;
  SelectFindResult();
}

void CListMembersProp::SelectFindResult() {
  m_listCtrl->DeselectAll();
  const long position = m_staging.FindDisplayPosition(m_findResults[m_findCursor]);
  // A result may have left the display since the search; then the position is negative and nothing
  // is selected.
  if (position >= 0) m_listCtrl->SelectItem(position);
  m_listCtrl->SetFocus();
  UpdateButtons();
}

// Moves to the next result and switches the button off at the last one. With 3 results, the first
// press moves the cursor from 0 to 1 and 2 is still below 3; the second moves it to 2, shows the
// last result, and 3 is no longer below 3.
void CListMembersProp::FindNext() {
  ++m_findCursor;
  if (m_findCursor < m_findResults.size()) SelectFindResult();
  if (m_findCursor + 1 >= m_findResults.size()) GetButton(IDC_MEMBERS_FIND_NEXT)->Disable();
}

void CListMembersProp::FollowUp() {
  std::unique_ptr<CFollowUps> followUps = m_list.GetFollowUps();
  const CFollowUpSeries series(*followUps);
  const FollowUpChoices choices = ListFollowUpChoices(series);
  int chosen = -1;
  if (!ChooseStringFromList(this, "Next Follow-Up Message", choices.names, false, -1, chosen)) return;
  // A row stores the last follow-up it received, not the next one, so the choice is translated
  // into the id that makes the chosen message come next.
  const std::string value = LastFollowUpIdForChoice(choices, static_cast<size_t>(chosen), series);
  for (long item : SelectedItems()) {
    CMember row = GetMemberAt(m_staging.Display()[static_cast<size_t>(item)]);
    // A selected item may be a deleted row that has not been pruned yet.
    if (!row.IsDeleted()) row.SetLastFollowUpId(value);
  }
  m_listCtrl->Refresh();
}

void CListMembersProp::Stop() {
  // The stop text is stored where the id of the last follow-up normally stands.
  const std::string stop = LoadResourceString(IDS_FOLLOWUP_STOP);
  for (long item : SelectedItems()) {
    CMember row = GetMemberAt(m_staging.Display()[static_cast<size_t>(item)]);
    if (!row.IsDeleted()) row.SetLastFollowUpId(stop);
  }
  m_listCtrl->Refresh();
}

void CListMembersProp::Compress() {
  wxBusyCursor busy;
  // Declared before the index reference, so it is destroyed after it: the table stays locked until
  // the index reference is gone.
  Platform::NamedMutexLock lock(m_members->GetMutex());
  InvalidateAll();
  m_members->GetIndex()->CreateInMem();
  CMemoryIndexRef<CMembersByEmail> inMemory(m_members->GetIndex());
  // Packing can give rows new record numbers. ApplyChanges therefore calls this after its last use
  // of the staged numbers and before Reload reads them afresh.
  m_members->Pack();
}

// Writes the staged state to the stored table in a fixed order: edited copies onto their
// originals, remaining work rows as new prospects, then removals. The order matters, because the
// first step takes its copies and originals out of what the later two go through. Without changes
// nothing is written; reload rebuilds the display afterwards for a page that stays open.
void CListMembersProp::ApplyChanges(bool reload) {
  wxWindowUpdateLocker frozen(m_listCtrl);
  CGuardRaise guard(m_updateGuard);
  // Emptied first, so the list cannot ask for rows while they are being moved and deleted.
  m_staging.Display().clear();
  m_listCtrl->SetItemCount(0);
  if (IsModified()) {
    {
      CWaitScope wait;
      // Example: 3 work rows, 2 removed rows and 1 pair make 6 steps. The pair takes 2, the work
      // rows 3, and the one removed row left takes 1.
      const auto range = static_cast<int>(m_work->GetCount() + m_staging.Removed().size() + m_staging.Pairs().size());
      wait.ShowResource(IDS_MEMBERS_UPDATING, this, range, WAIT_PROGRESS_EVERY_LEVEL);
      Platform::NamedMutexLock lock(m_members->GetMutex());
      InvalidateAll();
      m_members->GetIndex()->CreateInMem();
      CMemoryIndexRef<CMembersByEmail> storedIndex(m_members->GetIndex());
      m_work->GetIndex()->CreateInMem();
      CMemoryIndexRef<CMembersByEmail> workIndex(m_work->GetIndex());
      // An edited copy goes back onto its stored row, which so keeps its place.
      for (const auto& [copyNumber, storedNumber] : std::map<int, int>(m_staging.Pairs())) {
        try {
          CMember copy = GetMemberAt(copyNumber);
          // A deleted copy means that the prospect was removed after being edited; the original
          // then stays among the removed rows and is deleted below.
          if (!copy.IsDeleted()) {
            CMember stored = m_members->GetAt(storedNumber);
            stored.CopyFrom(copy);
            // Otherwise the next loop would add the copy as a second, new prospect.
            copy.Delete();
            // Otherwise the removal loop would delete the row that has just been updated.
            m_staging.Unremove(storedNumber);
            // Stands in for the step of the removed entry that has just been withdrawn.
            wait.StepProgress(1);
          }
        } catch (...) {
          // A pair that cannot be written back is passed over; the others still go.
        }
        wait.StepProgress(1);
      }
      const int workCount = m_work->GetCount();
      for (int record = 0; record < workCount; ++record) {
        CMember from = m_work->GetAt(record);
        if (!from.IsDeleted()) {
          m_members->Add([&](CMember& to) { to.CopyFrom(from); });
          AppendActivity(m_list, from.GetEmail(), kManualSource, ACTIVITY_MANUAL_ADDED);
        }
        wait.StepProgress(1);
      }
      for (int number : m_staging.Removed()) {
        CMember row = m_members->GetAt(number);
        if (!row.IsDeleted()) {
          // Logged before the deletion, while the row's address can still be read.
          AppendActivity(m_list, row.GetEmail(), kManualSource, ACTIVITY_MANUAL_REMOVED);
          row.Delete();
        }
        wait.StepProgress(1);
      }
    }
    // Asked with the tables free: the worker may go on while the question is open.
    if (ShouldAskCompressionAtApply(m_compressionAdvised, m_staging.Removed().size(), m_members->GetCount()) &&
        AppMessageBoxId(this, IDS_MEMBERS_COMPRESS, Platform::MB_YESNO | Platform::MB_ICONQUESTION) ==
            Platform::IDYES)
      Compress();
  }
  if (reload) Reload();
  m_modified = false;
}

void CListMembersProp::OnOK() {
  // The sheet calls this only once every page has passed its checks.
  ApplyChanges(false);
  if (m_changeLocked) {
    m_changeMutex.Unlock();
    m_changeLocked = false;
  }
}

void CListMembersProp::OnCancel() {
  try {
    // Compression concerns deleted rows already in the stored table, so it is offered even though
    // the staged changes are being dropped.
    if (m_compressionAdvised &&
        AppMessageBoxId(this, IDS_MEMBERS_COMPRESS, Platform::MB_YESNO | Platform::MB_ICONQUESTION) ==
            Platform::IDYES)
      Compress();
  } catch (...) {
    // The mutex is released before the error travels on, so prospect actions are not held up by
    // it.
    if (m_changeLocked) {
      m_changeMutex.Unlock();
      m_changeLocked = false;
    }
    throw;
  }
  // This is what discards the staged additions and edits.
  m_work->RemoveAll();
  if (m_changeLocked) {
    m_changeMutex.Unlock();
    m_changeLocked = false;
  }
}

// ---- import ----

void CListMembersProp::Import() {
  CImportFromDialog dialog(this);
  if (dialog.ShowModal() != wxID_OK) return;
  if (dialog.GetChoice() == CImportFromDialog::kAnotherAutoresponder)
    ImportFromAutoresponders();
  else
    ImportFromTextFile();
}

// Stages a copy of the source unless its address is already present. Work rows are searched too,
// so an address found in two of the chosen autoresponders is added once. The list's item count is
// not updated here; the caller does that when the loop is over.
void CListMembersProp::AddMemberIfNew(CMember& source) {
  std::vector<int> found;
  // Search leaves out removed stored rows: a prospect staged for removal may come back.
  if (Search(source.GetEmail(), found, false, false)) return;
  const int record = m_work->Add([&](CMember& to) {
    to.CopyFrom(source);
    // Replaces the time copied from the source, so the prospect's follow-up timing here starts at
    // the import.
    to.SetLastFollowUpTime(std::time(nullptr));
  });
  m_staging.Display().push_back(m_staging.NumberOfWork(record));
}

void CListMembersProp::ImportFromAutoresponders() {
  std::vector<int> chosen;
  {
    CImportFromListDialog dialog(this, m_list);
    if (dialog.ShowModal() != wxID_OK) return;
    chosen = dialog.GetChosenRows();
  }
  SetModified();
  Exchange();
  // AddMemberIfNew searches the stored prospects for each source row, so the index is kept in
  // memory for the whole import.
  m_members->GetIndex()->CreateInMem();
  CMemoryIndexRef<CMembersByEmail> inMemory(m_members->GetIndex());
  CWaitScope wait;
  wait.ShowResource(IDS_MEMBERS_FETCHING, this, 1, WAIT_PROGRESS_INNERMOST);
  {
    wxWindowUpdateLocker frozen(m_listCtrl);
    CGuardRaise guard(m_updateGuard);
    CMailingLists& lists = GetMailingLists();
    try {
      for (int tableRow : chosen) {
        CMailingList other = lists.GetAt(tableRow);
        if (other.IsDeleted()) continue;
        std::unique_ptr<CMembers> members = other.GetMembers();
        const int count = members->GetCount();
        CWaitScope inner;
        std::string text = LoadResourceString(IDS_MEMBERS_FETCHING_FROM);
        ReplaceNoCase(text, "%s", other.GetName());
        inner.Show(text, this, count, WAIT_PROGRESS_EVERY_LEVEL);
        for (int record = 0; record < count; ++record) {
          // Checked per record, so a long import can be interrupted between two prospects and not
          // in the middle of one.
          IsWaitCancelled();
          CMember source = members->GetAt(record);
          if (!source.IsDeleted()) AddMemberIfNew(source);
          inner.StepProgress(1);
        }
      }
    } catch (...) {
      // What was imported before the failure stays staged and shown.
      m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
      throw;
    }
    m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
  }
  wait.Hide();
  Exchange();
}

bool CListMembersProp::AskSendOptInConfirmations() {
  // Without a confirmed opt-in there is nothing to ask, and imported prospects become active.
  if (m_list.IsSimple() || !IsConfirmedOptInEnabled(m_list)) return false;
  return AskYesNo(this, kAskOptIn);
}

// Decides for one duplicate whether the imported row wins. The two flags belong to the caller's
// loop and keep a "to all" answer for the later rows. Once either is set the question is no longer
// asked, so they cannot both become true.
bool CListMembersProp::AskReplace(CMember& existing, CMember& imported, bool& yesToAll, bool& noToAll) {
  if (yesToAll) return true;
  if (noToAll) return false;
  switch (AskReplaceMember(existing.GetEmail(), existing.GetFullName(), imported.GetEmail(), imported.GetFullName(),
                           this)) {
    case wxID_YES: return true;
    case IDC_REPLACE_YES_TO_ALL: yesToAll = true; return true;
    case IDC_REPLACE_NO_TO_ALL: noToAll = true; return false;
    default: return false;  // No, and the close box
  }
}

// Settles an imported row against another row with its address and returns whether the imported
// one stays. Rows of the same file count too: if records 10 and 11 share an address and the user
// chooses to replace, record 10 stays and 11 is deleted; when the loop reaches 11 it finds it
// deleted and returns false.
bool CListMembersProp::ResolveImportedDuplicate(int workRecord, bool& yesToAll, bool& noToAll) {
  CMember imported = m_work->GetAt(workRecord);
  const int self = m_staging.NumberOfWork(workRecord);
  std::vector<int> found;
  {
    Platform::NamedMutexLock lock(m_members->GetMutex());
    if (imported.IsDeleted()) return false;
    Search(imported.GetEmail(), found, false, false);
  }
  for (int number : found) {
    // The imported row is in the work table already, so the search finds it as well.
    if (number == self) continue;
    CMember existing = GetMemberAt(number);
    // The question is asked with the tables free.
    if (AskReplace(existing, imported, yesToAll, noToAll)) {
      Platform::NamedMutexLock lock(m_members->GetMutex());
      // A stored row is staged for removal, while a work row is deleted at once through the
      // callback.
      m_staging.RemoveFromView(number, [this](int record) { DeleteWorkRecord(record); });
      return true;
    }
    // The number stays in the display; the row draws blank until OnCacheHint prunes it.
    imported.Delete();
    return false;
  }
  return true;
}

void CListMembersProp::ImportFromTextFile() {
  const bool confirm = AskSendOptInConfirmations();
  CMessage message;
  if (confirm) {
    CRule addRule;
    CRule finalizeRule;
    LoadAddLeadSettings(m_list, addRule, finalizeRule);
    message = addRule.GetReplyMessage();
    std::unique_ptr<CMemberCustomFields> names = m_list.GetMemberCustomFields();
    CEditMessageDialog editor(&message, GetSheet() != nullptr ? static_cast<wxWindow*>(GetSheet()) : this);
    editor.SetDataFieldsEnumerator(CreateReplyDataFieldsWithCustomFields(names->GetFieldNames()));
    // Closing the editor without OK ends the whole import before a file is chosen, since no
    // message could be sent to the new prospects.
    if (editor.ShowModal() != wxID_OK) ThrowVekException(kNoOptInMessage);
  }

  std::string path;
  bool commaFilter = false;
  {
    CFileChooser dialog(this, ToWxString(LoadResourceString(IDS_MEMBERS_IMPORT)), wxString(), kImportFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    path = dialog.GetChosenPath();
    commaFilter = dialog.GetFilterIndex() == kCommaFilterIndex;
  }
  SetModified();
  Exchange();
  std::unique_ptr<ImportAddresses::ITextFile> reader;
  // Either sign is enough: "leads.csv" picked under All Files is read as comma delimited, and so
  // is "leads.txt" picked under the comma filter.
  if (commaFilter || Platform::EqualsNoCase(GetFileExtension(path), "csv"))
    reader = std::make_unique<ImportAddresses::CCommaDelimitedTextFile>();
  else
    reader = std::make_unique<ImportAddresses::CTabDelimitedTextFile>();
  reader->SetFirstLineHasNames(AskYesNo(this, kAskColumnNames));

  {
    // The worker reads the tables afresh before its next access.
    Platform::NamedMutexLock lock(m_members->GetMutex());
    InvalidateAll();
  }
  m_members->GetIndex()->CreateInMem();
  CMemoryIndexRef<CMembersByEmail> inMemory(m_members->GetIndex());
  std::unique_ptr<CMemberCustomFields> customFields = m_list.GetMemberCustomFields();
  ImportAddresses::CImportBuilder builder;
  reader->SetFileName(path);
  if (!builder.Initialize(reader.get(), m_work.get(), customFields.get())) {
    ShowLastErrorText();
    return;
  }
  // With confirmations on, prospects come in as inactive, as the question promised.
  builder.SetImportAsActive(!confirm);

  CGuardRaise guard(m_updateGuard);
  m_listCtrl->Freeze();
  // Freeze and Thaw must balance. A local object does this on each way out: a cancelled column
  // dialog, an exception or the normal end.
  struct Thaw {
    wxWindow* list;
    ~Thaw() {
      list->Thaw();
      list->Refresh();
    }
  } thaw{m_listCtrl};
  // The dialog appends to the work table, so the counts before and after it mark the imported
  // rows: 4 before and 7 after means records 4, 5 and 6.
  const int first = m_work->GetCount();
  CImportColumnsDialog columns(this, builder);
  if (columns.ShowModal() != wxID_OK) return;
  const int last = m_work->GetCount();
  // Done before the duplicates are settled, so that an imported row which loses to another one can
  // be taken out of the display like any other.
  for (int record = first; record < last; ++record) m_staging.Display().push_back(m_staging.NumberOfWork(record));
  try {
    CWaitScope wait;
    wait.Show("Removing duplicate entries", this, last - first, WAIT_PROGRESS_EVERY_LEVEL);
    bool yesToAll = false;
    bool noToAll = false;
    for (int record = first; record < last; ++record) {
      // The confirmation goes out only for a row that stays, so the duplicate has to be settled
      // first.
      if (ResolveImportedDuplicate(record, yesToAll, noToAll) && confirm)
        SubmitTestMessageToList(m_work->GetAt(record).GetEmail(), m_list, message);
      if (record % 10 == 0) wait.StepProgress(10);
    }
  } catch (...) {
    m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
    throw;
  }
  m_listCtrl->SetItemCount(static_cast<long>(m_staging.Display().size()));
  Exchange();
}

// ---- export ----

void CListMembersProp::Export() {
  std::string path;
  {
    CFileChooser dialog(this, "Export", wxString(), kExportFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    path = dialog.GetChosenPath();
  }
  // A name typed without an extension gets the one that matches the comma separated format.
  if (GetFileExtension(path).empty()) path += ".csv";
  bool done = false;
  {
    Platform::NamedMutexLock lock(m_members->GetMutex());
    CWaitScope wait;
    wait.Show("Exporting", this, static_cast<int>(m_staging.Display().size()), WAIT_PROGRESS_EVERY_LEVEL);
    DataExport::CFileWriter writer;
    if (writer.Open(path)) {
      DataExport::CCommaDelimitedFilter filter;
      filter.SetWriter(&writer);
      // Closing counts as part of the export: if it fails, the user gets the error text even
      // though the rows were handed over.
      done = DataExport::Export(*this, filter) && writer.Close();
    }
  }
  // The reason is shown once the tables are free again.
  if (!done) ShowLastErrorText();
}

// Succeeds even with an empty display; GetRecord then reports that there is no row.
bool CListMembersProp::MoveFirst() {
  m_exportPosition = 0;
  return true;
}

bool CListMembersProp::GetRecord(DataExport::CRecord& record) {
  // Cleared first, so a false returned at the end of the rows does not carry an older error text.
  ClearLastErrorText();
  if (m_exportPosition >= m_staging.Display().size()) return false;
  CMember row = GetMemberAt(m_staging.Display()[m_exportPosition]);
  if (row.IsDeleted()) return false;
  record["Email"] = row.GetEmail();
  record["Name"] = JoinFullName(row.GetFirstName(), row.GetMiddleName(), row.GetLastName());
  // Column names count from 1 and custom fields from 0: "Column1" is field 0 and "Column64" is
  // field 63.
  for (int i = 1; i <= kExportCustomColumns; ++i) record["Column" + std::to_string(i)] = row.GetCustomFieldValue(i - 1);
  return true;
}

bool CListMembersProp::MoveNext() {
  ++m_exportPosition;
  return m_exportPosition < m_staging.Display().size();
}

// The names must match the keys that GetRecord fills in, the same 64 custom columns included.
bool CListMembersProp::GetColumnNames(std::vector<std::string>& names) {
  names.clear();
  names.emplace_back("Email");
  names.emplace_back("Name");
  for (int i = 1; i <= kExportCustomColumns; ++i) names.push_back("Column" + std::to_string(i));
  return true;
}
