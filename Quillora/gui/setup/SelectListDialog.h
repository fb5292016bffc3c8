// CSelectListDialog: choose one autoresponder from a sorted drop-down list of the live
// rows' names. Without a record to preselect the alphabetically first name is selected;
// after OK the chosen row's index is in GetSelectedRecord.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>

class CMailingLists;

inline constexpr int IDD_SELECT_LIST = 389;
inline constexpr int IDC_SELECT_LIST = 1056;

class CSelectListDialog : public wxDialog {
 public:
  // preselect: a row index, or -1.
  CSelectListDialog(CMailingLists& lists, int preselect, wxWindow* parent);

  int GetSelectedRecord() const { return m_record; }
  wxChoice* GetChoice() const { return m_choice; }
  bool TransferDataFromWindow() override;

 private:
  int m_record;
  wxChoice* m_choice;
};
