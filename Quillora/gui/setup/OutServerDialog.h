// COutServerDialog: the log-in of the outgoing mail server (account name and a masked
// password). OK refuses an account name of blanks with its message and keeps the dialog
// open on that field; otherwise both texts are handed back as typed.
#pragma once

#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

inline constexpr int IDD_OUT_SERVER = 157;
inline constexpr int IDC_OUT_LOGIN = 1003;
inline constexpr int IDC_OUT_PASSWORD = 1004;

class COutServerDialog : public wxDialog {
 public:
  COutServerDialog(const std::string& login, const std::string& password, int maxLogin, int maxPassword,
                   wxWindow* parent);

  const std::string& GetLogin() const { return m_login; }
  const std::string& GetPassword() const { return m_password; }

  // What OK does; false when the dialog stays open.
  bool PressOK();

  wxTextCtrl* GetLoginEdit() const { return m_loginEdit; }
  wxTextCtrl* GetPasswordEdit() const { return m_passwordEdit; }

 private:
  std::string m_login;
  std::string m_password;
  wxTextCtrl* m_loginEdit;
  wxTextCtrl* m_passwordEdit;
};
