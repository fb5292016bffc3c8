// The outgoing server's log-in dialog; see OutServerDialog.h.
#include "Quillora/gui/setup/OutServerDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/setup/MailServerSettings.h"
#include "Quillora/gui/setup/SetupStrings.h"

// Asks for an account name and a password and keeps both in members that the caller reads after
// the dialog has closed. The members start as the texts passed in and change only when PressOK
// accepts, so a cancelled dialog still returns the old ones. Nothing is stored here; writing the
// result is the caller's task.
COutServerDialog::COutServerDialog(const std::string& login, const std::string& password, int maxLogin,
                                   int maxPassword, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Outgoing Mail Server"), m_login(login), m_password(password) {
  const int gap = FromDIP(7);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Account &name:"), 0, wxALIGN_CENTER_VERTICAL);
  m_loginEdit = new wxTextCtrl(this, IDC_OUT_LOGIN, ToWxString(login), wxDefaultPosition, wxSize(FromDIP(200), -1));
  m_loginEdit->SetMaxLength(static_cast<unsigned long>(maxLogin));
  grid->Add(m_loginEdit, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "&Password:"), 0, wxALIGN_CENTER_VERTICAL);
  m_passwordEdit = new wxTextCtrl(this, IDC_OUT_PASSWORD, ToWxString(password), wxDefaultPosition, wxDefaultSize,
                                  wxTE_PASSWORD);
  m_passwordEdit->SetMaxLength(static_cast<unsigned long>(maxPassword));
  grid->Add(m_passwordEdit, 1, wxEXPAND);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK);
  ok->SetDefault();
  buttons->Add(ok);
  buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxLEFT, gap);
  buttons->Add(new wxButton(this, wxID_HELP), 0, wxLEFT, gap);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, gap);
  top->Add(buttons, 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  CentreOnParent();
  // This handler does not skip the event, so the standard closing of wxDialog on OK does not run
  // and PressOK alone decides whether the dialog ends.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOK(); }, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_OUT_SERVER); });
}

bool COutServerDialog::PressOK() {
  const std::string login = ToUtf8(m_loginEdit->GetValue());
  // Trimming serves the test only: "  " is refused, while " anna " is accepted and handed back
  // with its blanks.
  if (TrimText(login).empty()) {
    (void)AppMessageBoxId(IDS_ENTER_ACCOUNT_NAME, Platform::MB_OK);
    m_loginEdit->SetFocus();
    m_loginEdit->SelectAll();
    m_loginEdit->ShowPosition(m_loginEdit->GetLastPosition());
    return false;
  }
  m_login = login;
  m_password = ToUtf8(m_passwordEdit->GetValue());
  // EndModal may only be called while ShowModal is running. When the dialog is shown otherwise, or
  // PressOK is called directly, just the return code is set and the window is not closed here.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
  }
  return true;
}
