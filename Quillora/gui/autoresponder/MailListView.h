// CMailListView: the main window's list of autoresponders, one item per live row of the
// autoresponders' table, and the commands on them: New (simple or sequential), Edit,
// Clone and Delete, each through the property sheet.
//
// An item shows the name, the description on one line, and an icon by kind and state;
// its data is the row's index. New items go to the top unless a sort order is set (by
// name or description, either way; clicking a column header sorts by it, again turns
// the order round). A new or cloned autoresponder's row exists, marked incomplete so the
// worker leaves it alone, while its sheet is open; it becomes complete on OK and is
// deleted on any other end of the sheet, an exception included. Delete removes the rows
// that were selected when it was asked for, whatever order the list shows them in.
//
// The view's display commands (the four modes, auto-arrange, the two sort orders) are
// answered here with their enabled and check states; the main window runs them from the
// list's menu and its keys. The display mode, auto-arrange, sort order and column widths
// are kept in the settings ("Layout") when the view goes away and read back when it
// first draws. Icons are always arranged by the toolkit: auto-arrange is kept and shown
// but changes nothing on the screen, and icon positions are written and read but cannot
// be set.
#pragma once

#include <functional>
#include <vector>

#include "Platform/StringTable.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/store/MailingLists.h"

inline constexpr uint32_t IDS_NO_AUTORESPONDERS = 61310;
inline constexpr uint32_t IDS_COLUMN_NAME = 61503;
inline constexpr uint32_t IDS_COLUMN_DESCRIPTION = 61504;
inline constexpr uint32_t IDS_DELETING_AUTORESPONDERS = 62102;
inline constexpr uint32_t IDS_UNDOING_CHANGES = 62109;
inline constexpr Platform::StringTableEntry kMailListViewStrings[] = {
    {IDS_NO_AUTORESPONDERS, "IDS_NO_AUTORESPONDERS",
     "There are no items in this view.\nClick New to create a new autoresponder."},
    {IDS_COLUMN_NAME, "IDS_COLUMN_NAME", "Name"},
    {IDS_COLUMN_DESCRIPTION, "IDS_COLUMN_DESCRIPTION", "Description"},
    {IDS_DELETING_AUTORESPONDERS, "IDS_DELETING_AUTORESPONDERS", "Deleting one or more autoresponders"},
    {IDS_UNDOING_CHANGES, "IDS_UNDOING_CHANGES", "Undoing changes"},
};
inline const Platform::StringTableRegistration kMailListViewStringsRegistered{kMailListViewStrings};

inline constexpr int ID_FILE_NEW = 32772;
inline constexpr int ID_EDIT_DELETE = 32778;
inline constexpr int ID_EDIT_PROPERTIES = 32787;
inline constexpr int ID_EDIT_CLONE = 32886;
inline constexpr int ID_VIEW_LARGE_ICONS = 32781;
inline constexpr int ID_VIEW_SMALL_ICONS = 32782;
inline constexpr int ID_VIEW_LIST = 32783;
inline constexpr int ID_VIEW_DETAILS = 32784;
inline constexpr int ID_VIEW_AUTO_ARRANGE = 32785;
inline constexpr int ID_VIEW_BY_NAME = 32804;
inline constexpr int ID_VIEW_BY_DESCRIPTION = 32805;
inline constexpr int IDC_MAIL_LIST_VIEW = 108;

// The view modes, as the settings store them.
enum MailListViewMode { kLargeIcons = 0, kDetails = 1, kSmallIcons = 2, kListMode = 3 };
// The mode after this one when the user cycles through them: large icons, small icons,
// list, details, and round again.
int NextViewType(int mode);
enum MailListSortKey { kUnsorted = 0, kByName = 1, kByDescription = 2 };

// The icon of an autoresponder: 0 simple, 1 simple and off, 2 sequential, 3 sequential
// and off.
int AutoresponderImage(bool simple, bool enabled);
// The description on one line: every CR and LF a blank.
std::string OneLineDescription(std::string text);

class CMailListView : public CListCtrlEx {
 public:
  // The main window's answers to a double click (or Enter) on an item and to keys in
  // the list. OnKeyDown answers false for a key it leaves to the list.
  class IEventHandler {
   public:
    virtual void OnItemActivate() = 0;
    virtual bool OnKeyDown(int keyCode) = 0;

   protected:
    ~IEventHandler() = default;
  };
  // How the sheet is run; replaceable so tests can stand in for the user.
  using SheetRunner = std::function<int(CMailingList& list, bool isNew)>;

  CMailListView(wxWindow* parent, CMailingLists* lists = nullptr);
  ~CMailListView() override;

  void Populate();
  long InsertListItem(const std::string& name, const std::string& description, int row);
  void UpdateListItem(long item);
  void RemoveListItem(long item);

  int GetViewType() const;
  void SetViewType(int mode);
  bool IsAutoArrange() const { return m_autoArrange; }
  // Refused (false) in the details and list modes.
  bool SetAutoArrange(bool on);
  bool IsSortedByName() const { return m_sortKey == kByName; }
  bool IsSortedByDescription() const { return m_sortKey == kByDescription; }
  bool IsSortAscending() const { return m_sortAscending; }
  void SortByName(bool on);
  void SortByDescription(bool on);
  void SortByColumn(int column);

  bool IsCommandEnabled(int command) const;
  // Whether the command's menu item shows a check mark.
  bool IsCommandChecked(int command) const;
  void OnCommand(int command);

  void NewSimpleAutoresponder() { NewAutoresponder(false); }
  void NewFollowUpAutoresponder() { NewAutoresponder(true); }
  void EditSelected();
  void CloneSelected();
  void DeleteSelected();

  std::vector<long> GetSelectedItems() const;
  int GetItemRow(long item) const { return static_cast<int>(GetItemData(item)); }

  void SetSheetRunner(SheetRunner runner) { m_runSheet = std::move(runner); }
  void SetEventHandler(IEventHandler* handler) { m_handler = handler; }
  void SaveLayout();
  void RestoreLayout();

  // The list's menu at point (client coordinates): Edit, Delete and Clone when items are
  // selected, otherwise New and the display commands. wxDefaultPosition: at the first
  // selected item, or at the top left corner.
  void ShowContextMenu(const wxPoint& point);

 private:
  void NewAutoresponder(bool sequential);
  // Runs the sheet on a new or cloned row; keeps the row on OK, deletes it otherwise.
  void FinishNewRow(int row);
  // Deletes the row of a new or cloned autoresponder that was not confirmed.
  void UndoNewRow(CMailingList& list);
  void Sort();
  bool ShowDescription(long item, const std::string& description);
  // point: in the coordinates of the window that shows the items.
  void SelectForRightClick(const wxPoint& point);

  CMailingLists& m_lists;
  int m_sortKey = kUnsorted;
  bool m_sortAscending = true;
  bool m_autoArrange = true;
  SheetRunner m_runSheet;
  IEventHandler* m_handler = nullptr;
  bool m_rightClickMenuDue = false;  // a right button press not yet answered by a menu
};
