// CImportFromDialog (template 289): asks whether prospects come from other autoresponders
// or from a text file. The caller reads GetChoice after OK.
#pragma once

#include <wx/dialog.h>
#include <wx/radiobut.h>

inline constexpr int IDD_IMPORT_FROM = 289;
inline constexpr int IDC_IMPORT_FROM_LISTS = 1028;
inline constexpr int IDC_IMPORT_FROM_TEXT_FILE = 1029;
inline constexpr int IDC_IMPORT_FROM_SEPARATOR = 1206;

class CImportFromDialog : public wxDialog {
 public:
  enum Choice { kAnotherAutoresponder = 0, kTextFile = 1 };

  explicit CImportFromDialog(wxWindow* parent);

  // The ticked button's value; the first one until the user changes it.
  int GetChoice() const;
  void SetChoice(int choice);

 private:
  wxRadioButton* m_fromLists;
  wxRadioButton* m_fromTextFile;
};
