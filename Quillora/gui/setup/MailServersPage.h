// CGlobalServersProp: the page that edits the mail servers all autoresponders share, in the
// autoresponder sheet and as the wizard's second page (two layouts of the same controls;
// the sheet's adds a note that a change applies to every autoresponder).
//
// In a sheet the page checks its values when the sheet is confirmed (a message for the
// first bad field, which gets the focus; the tab may be left whatever it holds) and
// commits them on OK. In a
// wizard it checks and commits when the user goes on with Next or Finish, and Back leaves
// it unchecked. Nothing is written unless the page was changed; a wizard's page starts
// changed. The two passwords are masked edits and are never put into a message or log
// line. The SMTP test's message is edited in the program's message editor, with an empty
// recipient for the user to fill in.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/PropertySheet.h"
#include "Quillora/gui/setup/ConnectionTests.h"
#include "Quillora/gui/setup/MailServerSettings.h"

inline constexpr int IDD_MAIL_SERVERS_SETUP = 284;
inline constexpr int IDD_MAIL_SERVERS_SHEET = 335;

// Control numbers beside the fields' (MailServerSettings.h).
inline constexpr int IDC_SERVERS_INCOMING = 1145;
inline constexpr int IDC_SERVERS_OUTGOING = 1146;
inline constexpr int IDC_POP3_PASSWORD = 1051;
inline constexpr int IDC_POP3_VERIFY = 1273;
inline constexpr int IDC_LEAVE_COPIES = 1013;
inline constexpr int IDC_NO_COPY_IF_MATCHED = 1014;
inline constexpr int IDC_SEND_BY_SMTP = 1028;
inline constexpr int IDC_SMTP_LABEL = 1240;
inline constexpr int IDC_SMTP_LOGIN = 1054;
inline constexpr int IDC_SMTP_SETTINGS = 1031;
inline constexpr int IDC_POP3_BEFORE_SMTP = 1011;
inline constexpr int IDC_SEND_DIRECT = 1239;
inline constexpr int IDC_DNS_LABEL = 1241;
inline constexpr int IDC_DNS_DETECT = 1088;
inline constexpr int IDC_SMTP_VERIFY_LABEL = 1252;
inline constexpr int IDC_SMTP_VERIFY = 1274;
inline constexpr int IDC_SERVERS_NOTE = 1275;

// The message editor over parent, as the SMTP test runs it: true when the user sent.
TestMessageEditor GetTestMessageEditor(wxWindow* parent);

class CGlobalServersProp : public CPropertyPage {
 public:
  // captionId 0 keeps the page's own caption "Mail &Servers".
  CGlobalServersProp(bool modified, uint32_t captionId, int templateId);

  // The silent check of the sheet: true while the page has no window.
  bool IsValid();
  bool IsModified() const { return m_modified; }
  // Told the page's changed state after every exchange with the controls (the
  // autoresponder sheet keeps one changed state for all its pages).
  void SetModifiedListener(std::function<void(bool modified)> listener) { m_onModified = std::move(listener); }
  // The values on the screen now.
  MailServerValues TakeValues();

  void OnInitPage() override;
  bool OnKillActive() override;
  bool OnApply() override;
  void OnOK() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;

  // The button actions, as their clicks run them.
  void DetectDns();
  void EditSmtpLogin();
  void VerifyPop3();
  void VerifySmtp();

 protected:
  void CreateControls() override;

 private:
  bool InWizard() const;
  // Checks with messages, then commits; false keeps the user on the page.
  bool Apply();
  bool Check();
  void ShowValues(const MailServerValues& values);
  void ApplyEnableRules();
  void OnChanged();
  void ReportModified();

  int m_template;
  bool m_modified;
  MailServerValues m_values;
  wxTextCtrl* m_pop3Server = nullptr;
  wxTextCtrl* m_pop3Login = nullptr;
  wxTextCtrl* m_pop3Password = nullptr;
  wxCheckBox* m_leaveCopies = nullptr;
  wxCheckBox* m_noCopy = nullptr;
  wxRadioButton* m_bySmtp = nullptr;
  wxRadioButton* m_direct = nullptr;
  wxStaticText* m_smtpLabel = nullptr;
  wxTextCtrl* m_smtpServer = nullptr;
  wxCheckBox* m_smtpLogin = nullptr;
  wxButton* m_smtpSettings = nullptr;
  wxCheckBox* m_pop3BeforeSmtp = nullptr;
  wxStaticText* m_dnsLabel = nullptr;
  wxTextCtrl* m_dnsServer = nullptr;
  wxButton* m_detect = nullptr;
  bool m_showing = false;  // true while ShowValues fills the controls
  std::function<void(bool)> m_onModified;
};
