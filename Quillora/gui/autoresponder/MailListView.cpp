// The list of autoresponders: items from the table, sorting, the commands and the layout.
#include "Quillora/gui/autoresponder/MailListView.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/CommonStrings.h"
#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// Section name under which both the layout and the sort order are kept in the settings.
constexpr const char* kLayout = "Layout";
// Default handed to the settings reader for an icon position, so that a missing entry can be told
// from a stored one; RestoreLayout stops at the first item for which it comes back.
constexpr int32_t kNoPosition = -32000;
// Written when auto-arrange is on. RestoreLayout tests only for nonzero, so a stored 256 and its
// own default of 1 both read as on.
constexpr int kAutoArrangeOn = 256;
// The program keeps one layout; it is read once, by the first view that is made.
bool g_layoutRead = false;

// What CompareRows needs besides the two rows. Sort keeps it on the stack and passes its address
// through the toolkit's integer argument, which works because SortItems finishes before Sort
// returns.
struct SortContext {
  CMailingLists* lists;
  int key;
  bool ascending;
};

// Sort callback: a and b are the items' data, that is table rows, not places in the list. Unsorted
// means row order, so rows 2 and 5 give -3 ascending and 3 descending. Otherwise the texts are
// fetched from the table for each comparison, which sees the full description even where the list
// shows it on one line or not at all.
int wxCALLBACK CompareRows(wxIntPtr a, wxIntPtr b, wxIntPtr data) {
  const SortContext& context = *reinterpret_cast<const SortContext*>(data);
  if (context.key == kUnsorted) return static_cast<int>(context.ascending ? a - b : b - a);
  const auto text = [&](wxIntPtr row) {
    CMailingList list = context.lists->GetAt(static_cast<int>(row));
    return context.key == kByName ? list.GetName() : list.GetDescription();
  };
  // A plain comparison of character codes, so upper case comes before lower case: "Zoo" sorts
  // ahead of "apple".
  const int order = text(a).compare(text(b));
  return context.ascending ? order : -order;
}

// Builds four pictures in the order AutoresponderImage counts on: file, greyed file, copy, greyed
// copy. A change in the order here must be matched there. The caller takes over the returned list.
wxImageList* Images(int size) {
  auto* images = new wxImageList(size, size, true, 4);
  for (const wxArtID art : {wxART_NORMAL_FILE, wxART_COPY}) {
    const wxImage picture = wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(size, size)).ConvertToImage();
    images->Add(wxBitmap(picture));
    images->Add(wxBitmap(picture.ConvertToDisabled()));
  }
  return images;
}

// Indexed by MailListViewMode, so the order must follow the enum's values: 1 is kDetails and
// therefore wxLC_REPORT.
constexpr long kModeStyles[] = {wxLC_ICON, wxLC_REPORT, wxLC_SMALL_ICON, wxLC_LIST};

}  // namespace

// The cycle differs from the numeric order of the modes: 0, 2, 3, 1 and back to 0. An unknown mode
// also leads to large icons.
int NextViewType(int mode) {
  switch (mode) {
    case kLargeIcons: return kSmallIcons;
    case kSmallIcons: return kListMode;
    case kListMode: return kDetails;
    default: return kLargeIcons;
  }
}

// The kind picks a pair of pictures and the state one of the pair: sequential and off gives 2 * 1
// + 1 = 3, the greyed copy picture from Images.
int AutoresponderImage(bool simple, bool enabled) { return 2 * (simple ? 0 : 1) + (enabled ? 0 : 1); }

// Replaces character by character, so the length stays the same and a CR LF pair becomes two
// blanks.
std::string OneLineDescription(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

// Without lists the view works on the shared table from GetMailingLists. Only a reference is kept,
// so a table passed in must outlive the view.
CMailListView::CMailListView(wxWindow* parent, CMailingLists* lists)
    : CListCtrlEx(parent, IDC_MAIL_LIST_VIEW, wxLC_REPORT, ToWxString(LoadResourceString(IDS_NO_AUTORESPONDERS))),
      m_lists(lists != nullptr ? *lists : GetMailingLists()) {
  // AssignImageList hands the pictures to the control, which deletes them; SetImageList would
  // leave that to this class.
  AssignImageList(Images(32), wxIMAGE_LIST_NORMAL);
  AssignImageList(Images(16), wxIMAGE_LIST_SMALL);
  // Widths that show usual names and descriptions whole until the user's own are read.
  AppendColumn(ToWxString(LoadResourceString(IDS_COLUMN_NAME)), wxLIST_FORMAT_LEFT, FromDIP(200));
  AppendColumn(ToWxString(LoadResourceString(IDS_COLUMN_DESCRIPTION)), wxLIST_FORMAT_LEFT, FromDIP(320));
  // The default runner shows the real sheet, opened on its first page. Callers look only at
  // whether the result is wxID_OK, so a replacement must return that to confirm.
  m_runSheet = [this](CMailingList& list, bool isNew) {
    CListPropertySheet sheet(list, wxGetTopLevelParent(this), 0, isNew);
    return sheet.ShowModal();
  };
  // Has to come before RestoreLayout, which uses the sort order that Populate reads and puts the
  // loaded items in again when it changes the mode.
  Populate();
  // A view made later in the same run skips this and starts in the details mode with the widths
  // set above, though Populate still gives it the stored sort order.
  if (!g_layoutRead) {
    g_layoutRead = true;
    RestoreLayout();
  }

  Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { SortByColumn(event.GetColumn()); });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    if (m_handler != nullptr) m_handler->OnItemActivate();
  });
  // Keys the main window does not take (the arrows, letters) keep their list meaning.
  Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    if (m_handler == nullptr || !m_handler->OnKeyDown(event.GetKeyCode())) event.Skip();
  });
  // One menu for one right click. The toolkit's list asks for a context menu more than
  // once for a click on an item (and before the click has selected it), so the press
  // allows one menu, the first request takes it, and the click's selection is made here.
  GetItemsWindow()->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
    m_rightClickMenuDue = true;
    // Lets the press go on to the list's own handling; the handler only notes that it happened.
    event.Skip();
  });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    // A request from the keyboard carries no position and has no button press behind it, so it
    // must not depend on m_rightClickMenuDue.
    if (event.GetPosition() == wxDefaultPosition) {
      ShowContextMenu(wxDefaultPosition);  // from the keyboard
      return;
    }
    if (!m_rightClickMenuDue) return;
    m_rightClickMenuDue = false;
    // The event gives screen coordinates. Hit testing needs them relative to the window that draws
    // the items, while the menu is placed relative to this control; the two can differ by the
    // height of the column header.
    SelectForRightClick(GetItemsWindow()->ScreenToClient(event.GetPosition()));
    ShowContextMenu(ScreenToClient(event.GetPosition()));
  });
  // Clone is run from here, since OnCommand has no case for it.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CloneSelected(); }, MenuItemId(ID_EDIT_CLONE));
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(IsCommandEnabled(ID_EDIT_CLONE)); },
       MenuItemId(ID_EDIT_CLONE));
}

CMailListView::~CMailListView() {
  // Saved unless the setting is 0; a missing setting counts as yes. The items and columns can
  // still be read here because the base class is destroyed only after this body.
  if (ReadIntSetting("General", "SaveLayout", 1) != 0) SaveLayout();
}

// Rebuilds the list from the table. Deleted rows are skipped but still counted, so with row 1 of
// three deleted the items carry 0 and 2 as their data.
void CMailListView::Populate() {
  DeleteAllItems();
  for (int row = 0; row < m_lists.GetCount(); ++row) {
    CMailingList list = m_lists.GetAt(row);
    if (list.IsDeleted()) continue;
    InsertListItem(list.GetName(), list.GetDescription(), row);
  }
  m_sortKey = ReadIntSetting(kLayout, "SortBy", kUnsorted);
  m_sortAscending = ReadIntSetting(kLayout, "SortAsc", 1) != 0;
  // Needed even when unsorted: each insertion goes to the top, which leaves the rows reversed, and
  // sorting by row number puts them in the stored direction.
  Sort();
  // InsertListItem selects what it inserts, so the last row would otherwise stay selected after
  // loading.
  for (long item : GetSelectedItems()) SetItemState(item, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Adds an item for an existing table row and makes it the only selected one. Returns its place
// after any sorting, which need not be the place it was inserted at.
long CMailListView::InsertListItem(const std::string& name, const std::string& description, int row) {
  for (long item : GetSelectedItems()) SetItemState(item, 0, wxLIST_STATE_SELECTED);
  CMailingList list = m_lists.GetAt(row);
  const long item = InsertItem(0, ToWxString(name), AutoresponderImage(list.IsSimple(), list.IsEnabled()));
  if (item < 0) ThrowInternalErrorHere();
  // Must be set before any sort or FindItem, as both identify an item by its row.
  SetItemData(item, row);
  ShowDescription(item, description);
  SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  EnsureVisible(item);
  if (m_sortKey != kUnsorted) Sort();
  if (GetItemCount() == 1) Refresh();  // the hint goes
  // Sorting may have moved the item, so it is looked up again by its row.
  return FindItem(-1, static_cast<wxUIntPtr>(row));
}

// Reads the row afresh from the table and shows its name, icon and description. With a sort order
// set the item may move, so the index passed in should not be used afterwards.
void CMailListView::UpdateListItem(long item) {
  CMailingList list = m_lists.GetAt(GetItemRow(item));
  if (!SetItem(item, 0, ToWxString(list.GetName()), AutoresponderImage(list.IsSimple(), list.IsEnabled())))
    ThrowInternalErrorHere();
  if (!ShowDescription(item, list.GetDescription())) ThrowInternalErrorHere();
  if (m_sortKey != kUnsorted) Sort();
}

// Takes away only the item; the table row is left to the caller. The sort that may follow can move
// the remaining items, so indexes held by a caller go stale.
void CMailListView::RemoveListItem(long item) {
  SetItemState(item, 0, wxLIST_STATE_SELECTED);
  if (!DeleteItem(item)) ThrowInternalErrorHere();
  if (m_sortKey != kUnsorted) Sort();
  if (GetItemCount() == 0) Refresh();  // the hint comes back
}

// The mode is not stored in a member but read from the window style, so it cannot disagree with
// what the control shows.
int CMailListView::GetViewType() const {
  for (int mode = 0; mode < 4; ++mode)
    if (HasFlag(kModeStyles[mode])) return mode;
  return kDetails;
}

void CMailListView::SetViewType(int mode) {
  // An unknown mode or the current one is ignored, which avoids rebuilding the list for nothing.
  if (mode < 0 || mode > 3 || mode == GetViewType()) return;
  struct Shown {
    wxString name;
    int row;
    long state;
  };
  std::vector<Shown> shown;
  for (long item = 0; item < GetItemCount(); ++item)
    shown.push_back({GetItemText(item), GetItemRow(item),
                     GetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED)});
  // Comes after the snapshot and before the items are put in again, since ShowDescription goes by
  // the new style.
  SetSingleStyle(kModeStyles[mode]);
  // The toolkit's list keeps its items but not their places when it leaves the details
  // mode (they would all be drawn as one unlabelled icon): they are put in again, in
  // their order and with their selection, and so placed afresh. Only the details mode
  // has the description column, filled on the way in.
  DeleteAllItems();
  for (const Shown& item : shown) {
    CMailingList list = m_lists.GetAt(item.row);
    // Inserted at the end, unlike in InsertListItem, so that the order of the snapshot is kept.
    const long index = InsertItem(GetItemCount(), item.name, AutoresponderImage(list.IsSimple(), list.IsEnabled()));
    SetItemData(index, item.row);
    ShowDescription(index, list.GetDescription());
    if (item.state != 0) SetItemState(index, item.state, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }
  if (GetItemCount() == 0) Refresh();  // the hint
}

bool CMailListView::SetAutoArrange(bool on) {
  const int mode = GetViewType();
  // A refusal leaves the flag as it was, so the choice is still there on return to an icon mode.
  if (mode == kDetails || mode == kListMode) return false;
  m_autoArrange = on;
  return true;
}

// Returns false only when the control refuses the text. Outside the details mode there is no
// column to fill, which counts as success.
bool CMailListView::ShowDescription(long item, const std::string& description) {
  if (!HasFlag(wxLC_REPORT)) return true;
  return SetItem(item, 1, ToWxString(OneLineDescription(description)));
}

void CMailListView::Sort() {
  SortContext context{&m_lists, m_sortKey, m_sortAscending};
  SortItems(CompareRows, reinterpret_cast<wxIntPtr>(&context));
}

// Starts ascending either way. Switching off leaves the items where they are; only later
// insertions, updates and removals stop sorting.
void CMailListView::SortByName(bool on) {
  m_sortAscending = true;
  m_sortKey = on ? kByName : kUnsorted;
  if (on) Sort();
}

void CMailListView::SortByDescription(bool on) {
  m_sortAscending = true;
  m_sortKey = on ? kByDescription : kUnsorted;
  if (on) Sort();
}

// From unsorted, a first click on Name sorts ascending, a second descending, and a click on
// Description then starts ascending again. Any other column keeps key and direction and just sorts
// once more.
void CMailListView::SortByColumn(int column) {
  const int key = column == 0 ? kByName : column == 1 ? kByDescription : m_sortKey;
  if (column == 0 || column == 1) {
    m_sortAscending = m_sortKey == key ? !m_sortAscending : true;
    m_sortKey = key;
  }
  Sort();
}

// Starting from -1 makes the search include item 0. The result runs from the top of the list down,
// so front() is the first selected item.
std::vector<long> CMailListView::GetSelectedItems() const {
  std::vector<long> items;
  for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    items.push_back(item);
  return items;
}

bool CMailListView::IsCommandEnabled(int command) const {
  switch (command) {
    case ID_FILE_NEW: return true;
    case ID_EDIT_DELETE: return GetSelectedItemCount() > 0;
    case ID_EDIT_PROPERTIES:
    // Edit and Clone work on exactly one autoresponder; Delete takes any number from one up.
    case ID_EDIT_CLONE: return GetSelectedItemCount() == 1;
    case ID_VIEW_LARGE_ICONS:
    case ID_VIEW_SMALL_ICONS:
    case ID_VIEW_LIST:
    case ID_VIEW_DETAILS:
    case ID_VIEW_BY_NAME:
    case ID_VIEW_BY_DESCRIPTION: return true;
    // Only the icon modes arrange.
    case ID_VIEW_AUTO_ARRANGE: return GetViewType() == kLargeIcons || GetViewType() == kSmallIcons;
    default: return false;
  }
}

bool CMailListView::IsCommandChecked(int command) const {
  switch (command) {
    case ID_VIEW_LARGE_ICONS: return GetViewType() == kLargeIcons;
    case ID_VIEW_SMALL_ICONS: return GetViewType() == kSmallIcons;
    case ID_VIEW_LIST: return GetViewType() == kListMode;
    case ID_VIEW_DETAILS: return GetViewType() == kDetails;
    // The check mark disappears in the details and list modes even while the flag is on.
    case ID_VIEW_AUTO_ARRANGE: return IsCommandEnabled(command) && m_autoArrange;
    case ID_VIEW_BY_NAME: return IsSortedByName();
    case ID_VIEW_BY_DESCRIPTION: return IsSortedByDescription();
    default: return false;
  }
}

void CMailListView::OnCommand(int command) {
  switch (command) {
    case ID_EDIT_DELETE: DeleteSelected(); return;
    case ID_EDIT_PROPERTIES: EditSelected(); return;
    case ID_VIEW_LARGE_ICONS: SetViewType(kLargeIcons); return;
    case ID_VIEW_SMALL_ICONS: SetViewType(kSmallIcons); return;
    case ID_VIEW_LIST: SetViewType(kListMode); return;
    case ID_VIEW_DETAILS: SetViewType(kDetails); return;
    case ID_VIEW_AUTO_ARRANGE: SetAutoArrange(!m_autoArrange); return;
    // The sort commands work as switches: choosing the order already in force turns sorting off.
    case ID_VIEW_BY_NAME: SortByName(!IsSortedByName()); return;
    case ID_VIEW_BY_DESCRIPTION: SortByDescription(!IsSortedByDescription()); return;
    default: return;
  }
}

void CMailListView::NewAutoresponder(bool sequential) {
  const int row = CreateAutoresponderFromSetup(sequential, m_lists);
  // A negative row means there is no new autoresponder to finish.
  if (row < 0) return;
  FinishNewRow(row);
}

// Shared end of New and Clone. The row must already be in the table, but it gets an item in the
// list only after OK, so a cancelled one never appears there.
void CMailListView::FinishNewRow(int row) {
  CMailingList list = m_lists.GetAt(row);
  list.SetComplete(false);
  int result = wxID_CANCEL;
  try {
    result = m_runSheet(list, true);
  } catch (...) {
    UndoNewRow(list);  // then the error goes on
    throw;
  }
  if (result != wxID_OK) {
    UndoNewRow(list);
    return;
  }
  // The name and description are read after the sheet has closed, so the item shows what the user
  // entered.
  InsertListItem(list.GetName(), list.GetDescription(), row);
  list.SetComplete(true);
}

// The wait message goes up before the lock is requested, so it also covers any time spent waiting
// for the mutex. The lock is declared last and so is released before the message goes.
void CMailListView::UndoNewRow(CMailingList& list) {
  CWaitScope wait;
  wait.ShowResource(IDS_UNDOING_CHANGES, wxGetTopLevelParent(this));
  Platform::NamedMutexLock lock(m_lists.GetMutex());
  InvalidateAll();
  list.Delete();
}

void CMailListView::EditSelected() {
  if (GetSelectedItemCount() != 1) return;
  wxBusyCursor busy;
  const long item = GetSelectedItems().front();
  CMailingList list = m_lists.GetAt(GetItemRow(item));
  if (m_runSheet(list, false) != wxID_OK) return;
  // Also done for an existing autoresponder, so confirming the sheet completes a row that was
  // still marked incomplete.
  list.SetComplete(true);
  UpdateListItem(item);
}

void CMailListView::CloneSelected() {
  if (GetSelectedItemCount() != 1) return;
  wxBusyCursor busy;
  CMailingList source = m_lists.GetAt(GetItemRow(GetSelectedItems().front()));
  // The source is copied into a fresh default row, so the sheet edits the copy and cancelling it
  // leaves the source alone.
  const int row = AddDefaultListRecord(m_lists);
  CMailingList clone = m_lists.GetAt(row);
  clone.CopyFrom(source);
  FinishNewRow(row);
}

void CMailListView::DeleteSelected() {
  const std::vector<long> items = GetSelectedItems();
  if (items.empty()) return;
  // The rows, not the items' places: every removal sorts the list again, and the sort may
  // move any item, since it keeps no order among equal names or descriptions.
  std::vector<int> rows;
  for (long item : items) rows.push_back(GetItemRow(item));
  // The second button, No, is the default, so pressing Enter by habit deletes nothing.
  if (AppMessageBoxId(IDP_DELETE_SELECTION, Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2) !=
      Platform::IDYES)
    return;
  CWaitScope wait;
  wait.ShowResource(IDS_DELETING_AUTORESPONDERS, wxGetTopLevelParent(this));
  // Taken only after the user has answered, so the mutex is not held while the question is open,
  // and then kept for the whole batch.
  Platform::NamedMutexLock lock(m_lists.GetMutex());
  InvalidateAll();
  for (int row : rows) {
    m_lists.GetAt(row).Delete();
    // The item's place is looked up anew for each row, because the previous removal may have
    // shifted or sorted the list.
    const long item = FindItem(-1, static_cast<wxUIntPtr>(row));
    if (item >= 0) RemoveListItem(item);
  }
}

void CMailListView::SelectForRightClick(const wxPoint& point) {
  // As a right click in a list selects: the item under the pointer alone unless it is one
  // of the selection, and none in the empty space.
  int flags = 0;
  const long item = HitTest(point, flags);
  // Keeps a selection of several items, so a right click on one of them offers the menu for all.
  if (item >= 0 && GetItemState(item, wxLIST_STATE_SELECTED) != 0) return;
  DeselectAll();
  if (item >= 0) SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CMailListView::ShowContextMenu(const wxPoint& point) {
  wxMenu menu;
  wxPoint where = point;
  if (GetSelectedItemCount() > 0) {
    menu.Append(MenuItemId(ID_EDIT_PROPERTIES), "&Edit");
    menu.Append(MenuItemId(ID_EDIT_DELETE), "&Delete");
    menu.Append(MenuItemId(ID_EDIT_CLONE), "&Clone");
    if (where == wxDefaultPosition) {
      wxRect first;
      // From the keyboard the menu opens at the topmost selected item.
      GetItemRect(GetSelectedItems().front(), first);
      where = first.GetPosition();
    }
  } else {
    // The display commands go up to the main window, which marks and enables them as
    // the menu opens.
    menu.Append(MenuItemId(ID_FILE_NEW), "&New Autoresponder...");
    // Made with new because the menu owns its submenus once appended; the outer menu can live on
    // the stack since PopupMenu returns only after it closes.
    auto* view = new wxMenu;
    view->AppendCheckItem(MenuItemId(ID_VIEW_LARGE_ICONS), "Lar&ge Icons");
    view->AppendCheckItem(MenuItemId(ID_VIEW_SMALL_ICONS), "&Small Icons");
    view->AppendCheckItem(MenuItemId(ID_VIEW_LIST), "&List");
    view->AppendCheckItem(MenuItemId(ID_VIEW_DETAILS), "&Details");
    menu.AppendSubMenu(view, "&View");
    auto* arrange = new wxMenu;
    arrange->AppendCheckItem(MenuItemId(ID_VIEW_BY_NAME), "by &Name");
    arrange->AppendCheckItem(MenuItemId(ID_VIEW_BY_DESCRIPTION), "by &Description");
    arrange->AppendSeparator();
    arrange->AppendCheckItem(MenuItemId(ID_VIEW_AUTO_ARRANGE), "&Auto Arrange");
    menu.AppendSubMenu(arrange, "Arrange &Icons");
    if (where == wxDefaultPosition) where = wxPoint(0, 0);
  }
  PopupMenu(&menu, where);
}

void CMailListView::SaveLayout() {
  // Positions are stored under the item's current place in the list, not its row, so the numbers
  // follow the order shown at the time of saving.
  for (long item = 0; item < GetItemCount(); ++item) {
    wxPoint position;
    GetItemPosition(item, position);
    WriteIntSetting(position.x, kLayout, ToUtf8(wxString::Format("IconX%ld", item)));
    WriteIntSetting(position.y, kLayout, ToUtf8(wxString::Format("IconY%ld", item)));
  }
  WriteIntSetting(m_autoArrange ? kAutoArrangeOn : 0, kLayout, "AutoArrange");
  for (int column = 0; column < GetColumnCount(); ++column)
    WriteIntSetting(GetColumnWidth(column), kLayout, ToUtf8(wxString::Format("ColumnWidth%d", column)));
  WriteIntSetting(GetViewType(), kLayout, "View");
  WriteIntSetting(m_sortKey, kLayout, "SortBy");
  WriteIntSetting(m_sortAscending ? 1 : 0, kLayout, "SortAsc");
}

// Expects the columns and items to be in place and the sort order already read by Populate.
void CMailListView::RestoreLayout() {
  // A width that was never stored falls back to the present one, so the constructor's widths
  // survive a first run.
  for (int column = 0; column < GetColumnCount(); ++column)
    SetColumnWidth(column, ReadIntSetting(kLayout, ToUtf8(wxString::Format("ColumnWidth%d", column)),
                                          GetColumnWidth(column)));
  m_autoArrange = ReadIntSetting(kLayout, "AutoArrange", 1) != 0;
  // Stored icon positions are read for completeness but the toolkit places icons itself.
  for (long item = 0; item < GetItemCount(); ++item) {
    if (ReadIntSetting(kLayout, ToUtf8(wxString::Format("IconX%ld", item)), kNoPosition) == kNoPosition ||
        ReadIntSetting(kLayout, ToUtf8(wxString::Format("IconY%ld", item)), kNoPosition) == kNoPosition)
      break;
  }
  // The mask keeps any stored number within the four modes: 5 & 3 is 1, the details mode. With
  // nothing stored, the view opens with large icons.
  SetViewType(ReadIntSetting(kLayout, "View", kLargeIcons) & 3);
  if (m_sortKey != kUnsorted) Sort();
}
