// CListFollowUpsProp: the "Follow-Up Messages" tab of a sequential autoresponder: its
// follow-up messages in the order they go out, which the user adds, edits, deletes,
// reorders, imports from other autoresponders and sends to a prospect as a test.
//
// Every change is made on a copy of the series held by the page; the table "%u.FLU" and
// the message files are rewritten from it only by the sheet's OK, and only when something
// changed. Each row of the list holds its position in that copy as item data, kept equal
// to the row's index after every change. The page never refuses the sheet's OK.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/StringTable.h"
#include "Quillora/gui/autoresponder/ListPage.h"
#include "Quillora/store/FollowUps.h"

class CListCtrlEx;
class IPendingProspectChanges;

inline constexpr int IDD_LIST_FOLLOWUPS = 278;
inline constexpr int IDC_FOLLOWUPS_LIST = 1044;
inline constexpr int IDC_FOLLOWUPS_ADD = 1033;
inline constexpr int IDC_FOLLOWUPS_DELETE = 1032;
inline constexpr int IDC_FOLLOWUPS_EDIT = 1023;
inline constexpr int IDC_FOLLOWUPS_UP = 1034;
inline constexpr int IDC_FOLLOWUPS_DOWN = 1035;
inline constexpr int IDC_FOLLOWUPS_IMPORT = 1014;
inline constexpr int IDC_FOLLOWUPS_TEST = 1010;

inline constexpr uint32_t IDS_LOADING_FOLLOWUPS = 63500;
inline constexpr uint32_t IDS_UPDATING_FOLLOWUPS = 63501;
inline constexpr Platform::StringTableEntry kFollowUpsPageStrings[] = {
    {IDS_LOADING_FOLLOWUPS, "IDS_LOADING_FOLLOWUPS", "Loading the follow-ups database"},
    {IDS_UPDATING_FOLLOWUPS, "IDS_UPDATING_FOLLOWUPS", "Updating the follow-ups database"},
};
inline const Platform::StringTableRegistration kFollowUpsPageStringsRegistered{kFollowUpsPageStrings};

inline constexpr const char* kApplyProspectsFirst =
    "You have modified the prospects database. You must apply the changes before sending the message(s). "
    "Do you want to apply the changes?";

// More stored follow-ups than this show the wait dialog while the page loads them.
inline constexpr int kFollowUpsLoadedWithoutWait = 10;

class CListFollowUpsProp : public CListPage {
 public:
  CListFollowUpsProp(const CMailingList& list, bool modified);
  ~CListFollowUpsProp() override;

  void OnInitPage() override;
  void OnOK() override;

  // What the buttons do; each acts only when its button would be enabled.
  void Add();
  void Edit();
  void Delete();
  void MoveUp();
  void MoveDown();
  void Import();
  void Test();

  // Rewrites the stored series from the page's copy (the sheet's OK does so only when
  // something changed) and clears the page's flag.
  void SaveFollowUps();
  // Another page (Prospects) needs the series stored before it goes on.
  void StoreNow() override { SaveFollowUps(); }
  // The names of all rows, in row order.
  std::vector<std::string> CollectNames() const;
  // Before a test mailing: when prospects has unapplied changes, asks whether to apply
  // them; false when the user answers No (the sheet is redrawn and nothing is sent).
  static bool ApplyPendingProspectChanges(IPendingProspectChanges* prospects, wxWindow* sheet);

  const CFollowUpsInMem& GetFollowUps() const { return *m_items; }
  CListCtrlEx* GetList() const { return m_listCtrl; }
  std::vector<int> GetSelectedRows() const;
  int GetFocusedRow() const;

 protected:
  void CreateControls() override;

 private:
  void ReadControls();
  void UpdateButtons();
  void FocusRow(int row);
  void AppendRow(int position);
  // Rows from first to the end show the names at their positions again.
  void RefreshRows(int first);
  void Rearrange(bool up);

  std::unique_ptr<CFollowUps> m_table;
  std::unique_ptr<CFollowUpsInMem> m_items;
  CListCtrlEx* m_listCtrl = nullptr;
};
