// CStringListDialog: picks one text out of a list (report list, one column as wide as the
// list, single selection). OK is usable only while exactly one item is selected; a
// double-click on it acts as OK. The result is the chosen text's index, -1 for none.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/listctrl.h>

inline constexpr int IDD_STRING_LIST = 296;
inline constexpr int IDC_STRING_LIST = 1232;

class CStringListDialog : public wxDialog {
 public:
  // texts is not owned and must outlive the dialog; preselect -1 selects nothing.
  CStringListDialog(wxWindow* parent, const std::vector<std::string>& texts, const wxString& caption, bool sorted,
                    int preselect);

  int GetResult() const { return m_result; }
  wxListCtrl* GetList() const { return m_list; }
  // What OK does: the selected text's index (or -1) as the result, and the dialog ends.
  void PressOK();

 private:
  void UpdateOK();
  void FitColumn();

  const std::vector<std::string>& m_texts;
  int m_result = -1;
  wxListCtrl* m_list;
  wxWindow* m_ok;
};

// Runs the dialog; after OK, index is its result and the answer is true when that is not
// -1; after Cancel index is -1 and the answer false.
bool ChooseStringFromList(wxWindow* parent, const wxString& caption, const std::vector<std::string>& texts,
                          bool sorted, int preselect, int& index);
