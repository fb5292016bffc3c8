// CFindMemberDialog: what to look for among an autoresponder's prospects: one exact
// e-mail address, or a text in any field (slower). Only the box of the chosen way is
// usable, and OK only while it holds something. The address box completes from the
// program's address history (CAddressEdit).
#pragma once

#include <string>

#include <wx/dialog.h>

class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

inline constexpr int IDD_FIND_MEMBER = 171;
inline constexpr int IDC_FIND_WHAT = 1040;
inline constexpr int IDC_FIND_EMAIL = 1039;
inline constexpr int IDC_FIND_BY_EMAIL = 1028;
inline constexpr int IDC_FIND_IN_ALL = 1234;

class CFindMemberDialog : public wxDialog {
 public:
  explicit CFindMemberDialog(wxWindow* parent);

  // The address when searching addresses, the find-what text otherwise, as typed.
  std::string GetSearchText() const;
  bool IsSearchAllFields() const;

  wxTextCtrl* GetEmailEdit() const { return m_email; }
  wxTextCtrl* GetFindWhatEdit() const { return m_findWhat; }
  wxRadioButton* GetAllFieldsButton() const { return m_allFields; }
  wxRadioButton* GetEmailButton() const { return m_byEmail; }

  // Enables the controls of the chosen way and OK; every edit and choice runs it.
  void Exchange();

 private:
  wxTextCtrl* m_findWhat;
  wxTextCtrl* m_email;
  wxStaticText* m_findWhatLabel;
  wxStaticText* m_emailLabel;
  wxStaticText* m_emailNote;
  wxRadioButton* m_byEmail;
  wxRadioButton* m_allFields;
};
