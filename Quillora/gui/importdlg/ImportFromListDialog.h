// CImportFromListDialog (template 154): the user ticks the autoresponders whose data is
// imported into the one being edited.
//
// The list shows every live autoresponder of the autoresponder table except the edited
// one (by number), by name, each row keeping its table row; a double click toggles a
// row's tick. After OK, GetChosenRows gives the table rows of the ticked entries in list
// order. A row that cannot be listed is an internal error, thrown as CVekException from
// the constructor.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "Quillora/store/MailingList.h"

class CListCtrlEx;

inline constexpr int IDD_IMPORT_FROM_LIST = 154;
inline constexpr int IDC_IMPORT_FROM_LIST_LIST = 1056;

class CImportFromListDialog : public wxDialog {
 public:
  // edited: a cursor on the autoresponder being edited.
  CImportFromListDialog(wxWindow* parent, CMailingList edited);

  const std::vector<int>& GetChosenRows() const { return m_chosen; }
  CListCtrlEx* GetList() const { return m_list; }
  // Row of the autoresponder table that list entry item stands for.
  int GetTableRow(long item) const;

 private:
  void FillList(int editedId);
  void OnOk();

  CListCtrlEx* m_list;
  std::vector<int> m_chosen;
};
