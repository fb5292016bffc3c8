// CListMembersProp: the Prospects tab of an autoresponder: a virtual list over the
// prospect table where prospects are added, edited, deleted, found, imported and
// exported, and where their follow-ups are chosen or stopped.
//
// Adds, edits, deletes and imports are staged: new and edited prospects are rows of the
// work table "$NEW.MBR", removals a list of record numbers (CProspectStaging). The
// prospect table changes only when ApplyChanges runs (the sheet's OK, or another tab that
// needs the tables up to date); Cancel throws the staging away. Follow Up and Stop are
// the exception: they write into the shown row's own table at once.
//
// While the tab is open it holds the prospect-change mutex, taken before any table lock,
// so the worker's rule actions leave the prospects alone and the stored row count stays
// fixed. The table mutex itself is never held while a modal window is open: the imports
// and the export take it after their file dialog and only around their table work.
// Opt-in confirmations of a text import go to the engine at once, even if the sheet is
// cancelled afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/gui/autoresponder/ListPage.h"
#include "Quillora/gui/autoresponder/PendingProspectChanges.h"
#include "Quillora/gui/autoresponder/ProspectStaging.h"
#include "Quillora/gui/transfer/DataExport.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Members.h"

class CListCtrlEx;
class CMemberCustomFields;
class wxButton;
class wxListEvent;

inline constexpr int IDD_LIST_MEMBERS = 107;
inline constexpr int IDC_MEMBERS_STOP = 1010;
inline constexpr int IDC_MEMBERS_FOLLOW_UP = 1011;
inline constexpr int IDC_MEMBERS_IMPORT = 1013;
inline constexpr int IDC_MEMBERS_EXPORT = 1016;
inline constexpr int IDC_MEMBERS_EDIT = 1023;
inline constexpr int IDC_MEMBERS_DELETE = 1032;
inline constexpr int IDC_MEMBERS_ADD = 1033;
inline constexpr int IDC_MEMBERS_FIND = 1034;
inline constexpr int IDC_MEMBERS_FIND_NEXT = 1035;
inline constexpr int IDC_MEMBERS_LIST = 1048;

inline constexpr uint32_t IDS_MEMBERS_IMPORT = 61502;
inline constexpr uint32_t IDS_MEMBERS_TXT = 61509;
inline constexpr uint32_t IDS_MEMBERS_COMPRESS = 62003;
inline constexpr uint32_t IDS_MEMBERS_FETCHING = 62011;
inline constexpr uint32_t IDS_MEMBERS_REMOVING = 62012;
inline constexpr uint32_t IDS_MEMBERS_UPDATING = 62015;
inline constexpr uint32_t IDS_MEMBERS_FETCHING_FROM = 62018;
inline constexpr uint32_t IDS_MEMBERS_NOT_FOUND = 62019;
inline constexpr Platform::StringTableEntry kListMembersStrings[] = {
    {IDS_MEMBERS_IMPORT, "IDS_MEMBERS_IMPORT", "Import"},
    {IDS_MEMBERS_TXT, "IDS_MEMBERS_TXT", "txt"},
    {IDS_MEMBERS_COMPRESS, "IDS_MEMBERS_COMPRESS",
     "Would you like to compress the prospects database? Compressing the database will improve the "
     "application's performance and the data files will occupy less disk space. Please note that compression "
     "might take several minutes depending on the size of the database."},
    {IDS_MEMBERS_FETCHING, "IDS_MEMBERS_FETCHING", "Fetching the prospects"},
    {IDS_MEMBERS_REMOVING, "IDS_MEMBERS_REMOVING", "Removing prospects"},
    {IDS_MEMBERS_UPDATING, "IDS_MEMBERS_UPDATING", "Updating prospects database"},
    {IDS_MEMBERS_FETCHING_FROM, "IDS_MEMBERS_FETCHING_FROM", "Fetching prospects from \"%s\""},
    {IDS_MEMBERS_NOT_FOUND, "IDS_MEMBERS_NOT_FOUND", "No matching entries found."},
};
inline const Platform::StringTableRegistration kListMembersStringsRegistered{kListMembersStrings};

// The name of the work table in the data folder.
inline constexpr const char* kProspectWorkTableName = "$NEW.MBR";

class CListMembersProp : public CListPage, public DataExport::IDataSource, public IPendingProspectChanges {
 public:
  CListMembersProp(const CMailingList& list, bool modified);
  ~CListMembersProp() override;

  void OnInitPage() override;
  bool OnSetActive() override;
  void OnOK() override;
  void OnCancel() override;
  // Applies the staged changes and shows the prospects afresh.
  void StoreNow() override { ApplyChanges(true); }
  // What another tab asks before mail goes out.
  bool HasUnappliedProspectChanges() override { return IsModified(); }
  void ApplyProspectChanges() override { ApplyChanges(true); }

  // Writes what is staged into the prospect table; reload shows the tables afresh after.
  void ApplyChanges(bool reload);

  // The commands.
  void Add();
  void Edit();
  void Delete();
  void Find();
  void FindNext();
  void FollowUp();
  void Stop();
  void Import();
  void Export();
  void ImportFromAutoresponders();
  void ImportFromTextFile();

  // Fills results with the virtual numbers of the prospects that match (stored rows that
  // are removed left out); true when it found any.
  bool Search(const std::string& text, std::vector<int>& results, bool allFields, bool pump);

  // The row that a virtual number names.
  CMember GetMemberAt(int number);
  const CProspectStaging& GetStaging() const { return m_staging; }
  bool IsCompressionAdvised() const { return m_compressionAdvised; }
  bool IsChangeLockHeld() const { return m_changeLocked; }
  CMembers& GetStoredTable() { return *m_members; }
  CMembers& GetWorkTable() { return *m_work; }
  CListCtrlEx* GetList() const { return m_listCtrl; }
  wxButton* GetButton(int id) const;
  // The text of one cell as the list shows it.
  std::string GetCellText(long item, long column);
  // What the list does when it is about to show items [lo, hi].
  void OnCacheHint(long lo, long hi);

  // DataExport::IDataSource: the shown rows in display order.
  bool MoveFirst() override;
  bool GetRecord(DataExport::CRecord& record) override;
  bool MoveNext() override;
  bool GetColumnNames(std::vector<std::string>& names) override;

 protected:
  void CreateControls() override;

 private:
  class CMembersList;

  void Reload();
  void Populate();
  void Exchange();
  void UpdateButtons();
  // Shares the list's width 10 : 10 : 6 : 4 among the columns, when it changed since.
  void SizeColumns();
  int RunMemberDialog(CMember& row, std::vector<int> excluded);
  void DeleteWorkRecord(int record);
  void AddMemberIfNew(CMember& source);
  bool ResolveImportedDuplicate(int workRecord, bool& yesToAll, bool& noToAll);
  bool AskReplace(CMember& existing, CMember& imported, bool& yesToAll, bool& noToAll);
  bool AskSendOptInConfirmations();
  void SelectFindResult();
  void Compress();
  std::vector<long> SelectedItems() const;

  CSafeMutex m_changeMutex;
  bool m_changeLocked = false;
  std::unique_ptr<CMembers> m_members;
  std::unique_ptr<CMembers> m_work;
  int m_updateGuard = 0;
  CProspectStaging m_staging;
  bool m_compressionAdvised = false;
  size_t m_exportPosition = 0;
  std::vector<int> m_findResults;
  size_t m_findCursor = 0;
  CListCtrlEx* m_listCtrl = nullptr;
  int m_columnsWidth = -1;
};
