// CImportColumnsDialog (template 307): the columns found in a text file, their mapping
// and the start of the import. A view of a CImportBuilder whose first pass has run.
//
// Selecting a row selects that column in the builder; "&Map Column..." (or a double
// click) opens the mapping dialog on it. "&Import" runs the second pass under the wait
// dialog and closes with OK when it succeeds; a failure is shown and the dialog stays
// open, so the user can mend the mapping and import again (the whole file is read anew).
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "Platform/StringTable.h"
#include "Quillora/gui/transfer/ImportBuilder.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

class CListCtrlEx;

inline constexpr int IDD_IMPORT_COLUMNS = 307;
inline constexpr int IDC_IMPORT_COLUMNS_LIST = 1164;
inline constexpr int IDC_IMPORT_MAP_COLUMN = 1010;

inline constexpr uint32_t IDS_IMPORTING_PROSPECTS = 62026;
inline constexpr Platform::StringTableEntry kImportColumnsStrings[] = {
    {IDS_IMPORTING_PROSPECTS, "IDS_IMPORTING_PROSPECTS", "Importing prospects"},
};
inline const Platform::StringTableRegistration kImportColumnsStringsRegistered{kImportColumnsStrings};

class CImportColumnsDialog : public wxDialog,
                             public ImportAddresses::IImportView,
                             public ImportAddresses::IImportProgress {
 public:
  CImportColumnsDialog(wxWindow* parent, ImportAddresses::CImportBuilder& builder);
  ~CImportColumnsDialog() override;

  CListCtrlEx* GetList() const { return m_list; }

  void AddColumns(const std::vector<std::string>& names) override;
  // The wait dialog's bar has no range to move: nothing to do per record.
  void OnRecordImported() override {}

  // The button handlers.
  void MapColumn();
  void Import();

 private:
  ImportAddresses::CImportBuilder& m_builder;
  CListCtrlEx* m_list;
  CWaitScope m_wait;
};
