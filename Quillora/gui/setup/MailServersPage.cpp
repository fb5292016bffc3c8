// The shared mail servers page; see MailServersPage.h.
#include "Quillora/gui/setup/MailServersPage.h"


#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/setup/DnsDetection.h"
#include "Quillora/gui/setup/OutServerDialog.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"

namespace {

// Shows the shared mail-server values in a page and passes the user's changes on to the functions
// that check and commit them. ShowValues fills the controls from m_values, and TakeValues brings
// m_values up to date from the controls; the enabling rules and Apply's commit work from m_values,
// so it must be refreshed before they run. User edits pass through OnChanged, which marks the page
// modified and tells the listener. A sheet checks in OnApply and commits in OnOK, while a wizard
// does both in Apply, from Next or Finish.
constexpr const char* kPageCaption = "Mail &Servers";
constexpr const char* kSheetNote =
    "Important: Changes made to the above settings affect all autoresponders. Any modifications made here will be "
    "automatically applied to other autoresponders.";

wxString PageCaption(uint32_t captionId) {
  return captionId != 0 ? ToWxString(LoadResourceString(captionId)) : wxString(kPageCaption);
}

}  // namespace

// The returned function keeps only the pointer to parent, so that window must still exist when the
// SMTP test calls it. A cancelled dialog returns false and leaves message as it was.
TestMessageEditor GetTestMessageEditor(wxWindow* parent) {
  return [parent](CMimeMessage& message) {
    // The editor works on a stored-message object; mode 0 with an empty To box makes the
    // finishing button read "Send" and leaves the recipient to the user.
    CMessage edited;
    // The two message classes are bridged through their text form: ToString of one is parsed by
    // the other, here on the way in and again after the user has confirmed.
    edited.Parse(message.ToString());
    CEditMessageDialog dialog(&edited, std::string(), 0, parent);
    if (dialog.ShowModal() != wxID_OK) return false;
    message.Parse(edited.ToString());
    return true;
  };
}

// templateId serves twice: it gives the help number of the page, and CreateControls looks at it to
// decide on the note at the bottom. Passing modified as true makes the page commit even if the
// user changes nothing.
CGlobalServersProp::CGlobalServersProp(bool modified, uint32_t captionId, int templateId)
    : CPropertyPage(PageCaption(captionId), DialogHelpId(static_cast<uint32_t>(templateId))),
      m_template(templateId),
      m_modified(modified) {}

void CGlobalServersProp::CreateControls() {
  const int gap = FromDIP(6);
  const int indent = FromDIP(18);
  auto* top = new wxBoxSizer(wxVERTICAL);

  top->Add(new CSeparator(this, IDC_SERVERS_INCOMING, "Incoming mail"), 0, wxEXPAND | wxALL, gap);
  auto* incoming = new wxFlexGridSizer(2, gap, gap);
  incoming->AddGrowableCol(1);
  // Adds one label and edit row to a two-column grid. The limits come from CMailingList, since the
  // commit copies these texts into its records.
  const auto addEdit = [&](wxFlexGridSizer* grid, int id, const char* label, int maxLength, long style = 0) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(FromDIP(220), -1), style);
    edit->SetMaxLength(static_cast<unsigned long>(maxLength));
    grid->Add(edit, 1, wxEXPAND);
    return edit;
  };
  m_pop3Server = addEdit(incoming, kFieldPop3Server, "&POP3 server address:", CMailingList::GetMaxPop3ServerLength());
  m_pop3Login = addEdit(incoming, kFieldPop3Login, "Account &name:", CMailingList::GetMaxPop3LoginLength());
  m_pop3Password =
      addEdit(incoming, IDC_POP3_PASSWORD, "&Password:", CMailingList::GetMaxPop3PasswordLength(), wxTE_PASSWORD);
  top->Add(incoming, 0, wxEXPAND | wxLEFT | wxRIGHT, indent);
  auto* verifyRow = new wxBoxSizer(wxHORIZONTAL);
  verifyRow->AddStretchSpacer();
  verifyRow->Add(new wxButton(this, IDC_POP3_VERIFY, "V&erify..."));
  top->AddSpacer(gap);
  top->Add(verifyRow, 0, wxEXPAND | wxLEFT | wxRIGHT, indent);
  m_leaveCopies = new wxCheckBox(this, IDC_LEAVE_COPIES, "Leave &copies of messages on the server");
  m_noCopy = new wxCheckBox(this, IDC_NO_COPY_IF_MATCHED, "Do no&t leave a copy if the message matches conditions");
  top->AddSpacer(gap);
  top->Add(m_leaveCopies, 0, wxLEFT | wxRIGHT, indent);
  top->AddSpacer(gap);
  top->Add(m_noCopy, 0, wxLEFT | wxRIGHT, indent * 2);

  top->Add(new CSeparator(this, IDC_SERVERS_OUTGOING, "Outgoing mail"), 0, wxEXPAND | wxALL, gap);
  // wxRB_GROUP starts the radio group; m_direct is created later without it and so joins this
  // group, which makes the two choices exclude each other.
  m_bySmtp = new wxRadioButton(this, IDC_SEND_BY_SMTP, "Send through an SMTP server", wxDefaultPosition,
                               wxDefaultSize, wxRB_GROUP);
  top->Add(m_bySmtp, 0, wxLEFT | wxRIGHT, indent);
  auto* smtp = new wxFlexGridSizer(2, gap, gap);
  smtp->AddGrowableCol(1);
  m_smtpLabel = new wxStaticText(this, IDC_SMTP_LABEL, "&SMTP server address:");
  smtp->Add(m_smtpLabel, 0, wxALIGN_CENTER_VERTICAL);
  m_smtpServer = new wxTextCtrl(this, kFieldSmtpServer);
  m_smtpServer->SetMaxLength(static_cast<unsigned long>(CMailingList::GetMaxSmtpServerLength()));
  smtp->Add(m_smtpServer, 1, wxEXPAND);
  top->AddSpacer(gap);
  top->Add(smtp, 0, wxEXPAND | wxLEFT | wxRIGHT, indent * 2);
  auto* loginRow = new wxBoxSizer(wxHORIZONTAL);
  m_smtpLogin = new wxCheckBox(this, IDC_SMTP_LOGIN, "My outgoing mail server requires me to &log in");
  m_smtpSettings = new wxButton(this, IDC_SMTP_SETTINGS, "Settin&gs...");
  // Starts disabled; ApplyEnableRules sets the real state once the values are shown.
  m_smtpSettings->Disable();
  loginRow->Add(m_smtpLogin, 1, wxALIGN_CENTER_VERTICAL);
  loginRow->Add(m_smtpSettings, 0, wxLEFT, gap);
  top->AddSpacer(gap);
  top->Add(loginRow, 0, wxEXPAND | wxLEFT | wxRIGHT, indent * 2);
  m_pop3BeforeSmtp = new wxCheckBox(this, IDC_POP3_BEFORE_SMTP, "&Authenticate by connecting to POP3 server");
  top->AddSpacer(gap);
  top->Add(m_pop3BeforeSmtp, 0, wxLEFT | wxRIGHT, indent * 2);

  m_direct = new wxRadioButton(this, IDC_SEND_DIRECT, "Deliver messages directly to recipients");
  top->AddSpacer(gap);
  top->Add(m_direct, 0, wxLEFT | wxRIGHT, indent);
  auto* dnsRow = new wxBoxSizer(wxHORIZONTAL);
  m_dnsLabel = new wxStaticText(this, IDC_DNS_LABEL, "DNS server address: ");
  m_dnsServer = new wxTextCtrl(this, kFieldDnsServer);
  m_detect = new wxButton(this, IDC_DNS_DETECT, "&Detect...");
  dnsRow->Add(m_dnsLabel, 0, wxALIGN_CENTER_VERTICAL);
  dnsRow->Add(m_dnsServer, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  dnsRow->Add(m_detect, 0, wxLEFT, gap);
  top->AddSpacer(gap);
  top->Add(dnsRow, 0, wxEXPAND | wxLEFT | wxRIGHT, indent * 2);

  auto* smtpVerifyRow = new wxBoxSizer(wxHORIZONTAL);
  smtpVerifyRow->Add(new wxStaticText(this, IDC_SMTP_VERIFY_LABEL, "Verify your outgoing mail settings."), 1,
                     wxALIGN_CENTER_VERTICAL);
  smtpVerifyRow->Add(new wxButton(this, IDC_SMTP_VERIFY, "Ve&rify..."), 0, wxLEFT, gap);
  top->Add(smtpVerifyRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, indent);

  if (m_template == IDD_MAIL_SERVERS_SHEET) {
    auto* noteRow = new wxBoxSizer(wxHORIZONTAL);
    noteRow->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
                 0, wxRIGHT, gap);
    auto* note = new wxStaticText(this, IDC_SERVERS_NOTE, kSheetNote);
    note->Wrap(FromDIP(380));
    noteRow->Add(note, 1);
    top->Add(noteRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, indent);
  }
  SetSizer(top);

  // Bound last because OnChanged reads all the controls through TakeValues, which tests only
  // m_pop3Server for null; an event during construction would reach controls not yet created.
  for (wxTextCtrl* edit : {m_pop3Server, m_pop3Login, m_pop3Password, m_smtpServer, m_dnsServer}) {
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChanged(); });
  }
  for (wxCheckBox* box : {m_leaveCopies, m_noCopy, m_smtpLogin, m_pop3BeforeSmtp}) {
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChanged(); });
  }
  for (wxRadioButton* radio : {m_bySmtp, m_direct}) {
    radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnChanged(); });
  }
  // Button clicks are command events and travel up from the button to its parent, so the page can
  // catch them here by control number.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DetectDns(); }, IDC_DNS_DETECT);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSmtpLogin(); }, IDC_SMTP_SETTINGS);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { VerifyPop3(); }, IDC_POP3_VERIFY);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { VerifySmtp(); }, IDC_SMTP_VERIFY);
}

// A page that is not in a sheet counts as not being in a wizard.
bool CGlobalServersProp::InWizard() const { return GetSheet() != nullptr && GetSheet()->IsWizardMode(); }

void CGlobalServersProp::OnInitPage() { ShowValues(ReadMailServerValues()); }

void CGlobalServersProp::ShowValues(const MailServerValues& values) {
  // While this is set OnChanged returns at once. Otherwise an event from a half-filled page would
  // mark it modified and overwrite m_values with controls not yet filled.
  m_showing = true;
  m_values = values;
  // ChangeValue fills an edit without a change event: showing is no change by the user.
  m_pop3Server->ChangeValue(ToWxString(values.pop3Server));
  m_pop3Login->ChangeValue(ToWxString(values.pop3Login));
  m_pop3Password->ChangeValue(ToWxString(values.pop3Password));
  m_smtpServer->ChangeValue(ToWxString(values.smtpServer));
  m_dnsServer->ChangeValue(ToWxString(values.dnsServer));
  m_smtpLogin->SetValue(values.smtpLogin);
  m_pop3BeforeSmtp->SetValue(values.pop3BeforeSmtp);
  m_leaveCopies->SetValue(values.leaveCopies);
  m_noCopy->SetValue(values.noCopyIfMatched);
  (values.delivery == Delivery::kDirect ? m_direct : m_bySmtp)->SetValue(true);
  m_showing = false;
  // Works from m_values, set above, so the controls need not be read back. The report then gives
  // the listener the starting state, which can already be modified.
  ApplyEnableRules();
  ReportModified();
}

MailServerValues CGlobalServersProp::TakeValues() {
  // Before CreateControls has run there is nothing to read, and the last known values are
  // returned. Afterwards the call also refreshes m_values, which several callers use instead of
  // the result.
  if (m_pop3Server == nullptr) return m_values;
  m_values.pop3Server = ToUtf8(m_pop3Server->GetValue());
  m_values.pop3Login = ToUtf8(m_pop3Login->GetValue());
  m_values.pop3Password = ToUtf8(m_pop3Password->GetValue());
  m_values.smtpServer = ToUtf8(m_smtpServer->GetValue());
  m_values.dnsServer = ToUtf8(m_dnsServer->GetValue());
  m_values.smtpLogin = m_smtpLogin->GetValue();
  m_values.pop3BeforeSmtp = m_pop3BeforeSmtp->GetValue();
  m_values.leaveCopies = m_leaveCopies->GetValue();
  m_values.noCopyIfMatched = m_noCopy->GetValue();
  m_values.delivery = m_direct->GetValue() ? Delivery::kDirect : Delivery::kSmtp;
  return m_values;
}

void CGlobalServersProp::ApplyEnableRules() {
  const MailServerEnabling enabling = GetMailServerEnabling(m_values);
  m_noCopy->Enable(enabling.noCopyIfMatched);
  // The list type is spelled out because the pointers have different classes, and a plain braced
  // list could not deduce a common one.
  for (wxWindow* control : std::initializer_list<wxWindow*>{m_smtpLabel, m_smtpServer, m_smtpLogin, m_pop3BeforeSmtp}) {
    control->Enable(enabling.smtpFields);
  }
  m_smtpSettings->Enable(enabling.smtpSettings);
  for (wxWindow* control : std::initializer_list<wxWindow*>{m_dnsLabel, m_dnsServer, m_detect}) {
    control->Enable(enabling.dnsFields);
  }
}

void CGlobalServersProp::OnChanged() {
  if (m_showing) return;
  m_modified = true;
  // Must come before ApplyEnableRules, which looks at m_values and not at the controls: ticking
  // the log-in box enables the settings button only once the tick has been taken over.
  TakeValues();
  ApplyEnableRules();
  ReportModified();
}

void CGlobalServersProp::ReportModified() {
  if (m_onModified) m_onModified(m_modified);
}

bool CGlobalServersProp::IsValid() {
  // A page the user has not opened counts as valid, so it does not hold back the sheet over values
  // nobody has looked at.
  if (m_pop3Server == nullptr || !WasShown()) return true;
  return AreMailServerValuesComplete(TakeValues());
}

bool CGlobalServersProp::Check() {
  const std::optional<MailServerProblem> problem = CheckMailServerValues(TakeValues());
  if (!problem) return true;
  (void)AppMessageBox(problem->message, Platform::MB_OK);
  // The field's value is also its control number, so FindWindow leads straight to the edit: a
  // blank POP3 server gives 1049, which is m_pop3Server.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(problem->field))) {
    // Scrolled first: a one-line box scrolls by moving its caret, which would undo the
    // selection that lets the user type over the refused text.
    edit->ShowPosition(edit->GetLastPosition());
    edit->SetFocus();
    edit->SelectAll();
  }
  return false;
}

bool CGlobalServersProp::Apply() {
  if (!Check()) return false;
  // Check has just refreshed m_values through TakeValues, so they are what the screen shows. An
  // unchanged page is still checked, but not written.
  if (m_modified) CommitMailServerValues(m_values, wxGetTopLevelParent(this));
  return true;
}

bool CGlobalServersProp::OnKillActive() {
  // Leaving the page checks nothing: in a sheet OK does, in a wizard going on does (Back
  // leaves the page as it is).
  TakeValues();
  return true;
}

// In a wizard this passes without a check, as Next and Finish run Apply themselves.
bool CGlobalServersProp::OnApply() { return InWizard() || Check(); }

void CGlobalServersProp::OnOK() {
  if (InWizard()) return;  // committed by Next or Finish
  // Does no check of its own; in a sheet that is the part of OnApply.
  if (m_modified) CommitMailServerValues(TakeValues(), wxGetTopLevelParent(this));
}

// A result of -1 keeps the wizard on this page after a failed check; kDefaultPage lets it go on.
int CGlobalServersProp::OnWizardNext() { return Apply() ? kDefaultPage : -1; }

bool CGlobalServersProp::OnWizardFinish() { return Apply(); }

void CGlobalServersProp::DetectDns() {
  // Saves what the user has typed so far into m_values, so the search starts from the address on
  // the screen.
  TakeValues();
  std::string address = m_values.dnsServer;
  if (!DetectDnsServer(address)) return;
  m_modified = true;
  m_values.dnsServer = address;
  // ChangeValue sends no text event, so OnChanged does not run; that is why the flag, m_values and
  // the report are handled by hand here.
  m_dnsServer->ChangeValue(ToWxString(address));
  ReportModified();
}

void CGlobalServersProp::EditSmtpLogin() {
  std::string login = ReadStringSettingByKey(kOutLoginKey);
  std::string password = ReadStringSettingByKey(kOutPassKey);
  COutServerDialog dialog(login, password, CMailingList::GetMaxSmtpLoginLength(),
                          CMailingList::GetMaxSmtpPasswordLength(), this);
  if (dialog.ShowModal() != wxID_OK) return;
  // The new log-in goes straight to the settings file, not into m_values. Marking the page
  // modified makes a later commit run, and that commit reads both keys back and copies them to the
  // autoresponders.
  m_modified = true;
  WriteStringSetting(dialog.GetLogin(), kOutLoginKey.section, kOutLoginKey.key);
  WriteStringSetting(dialog.GetPassword(), kOutPassKey.section, kOutPassKey.key);  // stored protected
  TakeValues();
  ReportModified();
}

// Tests the values on the screen, with no call to Check or to the commit beforehand, so settings
// can be tried before they are confirmed. The same holds for the SMTP test.
void CGlobalServersProp::VerifyPop3() { (void)RunPop3Test(TakeValues(), wxGetTopLevelParent(this)); }

void CGlobalServersProp::VerifySmtp() {
  wxWindow* parent = wxGetTopLevelParent(this);
  (void)RunSmtpTest(TakeValues(), GetTestMessageEditor(parent), parent);
}
