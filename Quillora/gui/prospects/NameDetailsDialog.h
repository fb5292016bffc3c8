// CNameDetailsDialog: a prospect's first, middle and last name, each box holding as many
// bytes as its column (30; "ö" takes two). On OK the three strings hold what was typed.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

inline constexpr int IDD_NAME_DETAILS = 172;
inline constexpr int IDC_NAME_FIRST = 1040;
inline constexpr int IDC_NAME_MIDDLE = 1041;
inline constexpr int IDC_NAME_LAST = 1042;

class CNameDetailsDialog : public wxDialog {
 public:
  CNameDetailsDialog(wxWindow* parent, const std::string& first, const std::string& middle, const std::string& last);

  bool TransferDataFromWindow() override;

  std::string first, middle, last;

 private:
  wxTextCtrl* m_first;
  wxTextCtrl* m_middle;
  wxTextCtrl* m_last;
};
