// The Response Message tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Mime/MessageCompleteness.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/ruledialogs/ConditionsDialog.h"
#include "Quillora/gui/ruledialogs/ForwardOptionsDialog.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

namespace {

wxHyperlinkCtrl* Link(wxWindow* parent, int id, const char* text) {
  return new wxHyperlinkCtrl(parent, id, text, wxString(), wxDefaultPosition, wxDefaultSize, wxHL_ALIGN_LEFT);
}

}  // namespace

CListAutoReplyProp::CListAutoReplyProp(const CMailingList& list, bool modified)
    : CListPage("Response Message", DialogHelpId(IDD_LIST_AUTOREPLY), list, modified) {}

wxCheckBox* CListAutoReplyProp::GetBox(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

void CListAutoReplyProp::CreateControls() {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new CSeparator(this, 1141, "Conditions"), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* conditions = new wxBoxSizer(wxHORIZONTAL);
  auto* conditionsText = new wxStaticText(
      this, wxID_ANY, "Edit conditions an incoming message must meet in order for a response message to be sent.");
  conditionsText->Wrap(FromDIP(330));
  conditions->Add(conditionsText, 1, wxALIGN_CENTER_VERTICAL);
  conditions->Add(new wxButton(this, IDC_AUTOREPLY_CONDITIONS, "Co&nditions..."), 0, wxLEFT, gap);
  top->Add(conditions, 0, wxEXPAND | wxALL, gap);
  top->Add(new wxCheckBox(this, IDC_AUTOREPLY_IGNORE_PROSPECTS,
                          "Do not r&espond if the sender is in the prospects database"),
           0, wxLEFT | wxRIGHT, gap);

  top->Add(new CSeparator(this, 1142, "Actions"), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* message = new wxBoxSizer(wxHORIZONTAL);
  message->Add(new wxStaticText(this, wxID_ANY, "Customize the response message "), 1, wxALIGN_CENTER_VERTICAL);
  message->Add(new wxButton(this, IDC_AUTOREPLY_MESSAGE, "&Message..."), 0, wxLEFT, gap);
  top->Add(message, 0, wxEXPAND | wxALL, gap);
  auto* optional = new wxStaticText(
      this, 1231, "You can optionally select one or more actions below to be taken in case the response message is sent.");
  optional->Wrap(FromDIP(420));
  top->Add(optional, 0, wxLEFT | wxRIGHT, gap);
  top->Add(new wxCheckBox(this, IDC_AUTOREPLY_ADD_SENDER,
                          "A&dd the sender of the original message to the prospects database"),
           0, wxLEFT | wxRIGHT | wxTOP, gap);
  // The two action rows: a box, the link to the message, a text and the link to the list.
  const auto actionRow = [&](int boxId, const char* label, int messageLink, int addressesLink) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxCheckBox(this, boxId, label), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(Link(this, messageLink, "message"), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, wxID_ANY, " to one or more email "), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(Link(this, addressesLink, "addresses"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  };
  actionRow(IDC_AUTOREPLY_FORWARD, "&Forward the original ", 1222, 1221);
  actionRow(IDC_AUTOREPLY_SEND, "&Send a new ", 1225, 1224);
  SetSizer(top);

  const auto bind = [this](int id, void (CListAutoReplyProp::*action)()) {
    FindWindow(id)->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { (this->*action)(); });
  };
  bind(IDC_AUTOREPLY_CONDITIONS, &CListAutoReplyProp::EditConditions);
  bind(IDC_AUTOREPLY_MESSAGE, &CListAutoReplyProp::EditReplyMessage);
  const auto link = [this](int id, void (CListAutoReplyProp::*action)()) {
    FindWindow(id)->Bind(wxEVT_HYPERLINK, [this, action](wxHyperlinkEvent&) { (this->*action)(); });
  };
  link(1222, &CListAutoReplyProp::EditForwardOptions);
  link(1221, &CListAutoReplyProp::EditForwardAddresses);
  link(1225, &CListAutoReplyProp::EditSendMessage);
  link(1224, &CListAutoReplyProp::EditSendAddresses);
  for (int id : {IDC_AUTOREPLY_IGNORE_PROSPECTS, IDC_AUTOREPLY_ADD_SENDER, IDC_AUTOREPLY_FORWARD, IDC_AUTOREPLY_SEND})
    GetBox(id)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      SetModified();
      ReadControls();
    });
}

void CListAutoReplyProp::OnInitPage() {
  if (!LoadAutoReplyRule(m_list, m_rule)) ThrowInternalErrorHere();
  GetBox(IDC_AUTOREPLY_IGNORE_PROSPECTS)->SetValue(IsIgnoreSubscribersEnabled(m_list));
  ShowRule();
}

void CListAutoReplyProp::ShowRule() {
  GetBox(IDC_AUTOREPLY_ADD_SENDER)->SetValue(m_rule.GetAddSenderToProspects() != 0);
  GetBox(IDC_AUTOREPLY_FORWARD)->SetValue(m_rule.GetForward() != 0);
  GetBox(IDC_AUTOREPLY_SEND)->SetValue(m_rule.GetSendMessage() != 0);
  ReadControls();
}

void CListAutoReplyProp::ReadControls() {
  if (GetBox(IDC_AUTOREPLY_FORWARD) == nullptr) return;
  m_rule.SetAddSenderToProspects(GetBox(IDC_AUTOREPLY_ADD_SENDER)->GetValue() ? 1 : 0);
  m_rule.SetForward(GetBox(IDC_AUTOREPLY_FORWARD)->GetValue() ? 1 : 0);
  m_rule.SetSendMessage(GetBox(IDC_AUTOREPLY_SEND)->GetValue() ? 1 : 0);
  ReportModified();
}

bool CListAutoReplyProp::IsValid() {
  if (!WasShown()) return true;
  ReadControls();
  return IsMessageComplete(m_rule.GetReplyMessage()) &&
         (m_rule.GetSendMessage() == 0 || IsMessageComplete(m_rule.GetSendMessageTemplate()));
}

bool CListAutoReplyProp::EditMessage(CMessageInMem& message, bool replyFields) {
  CMessageInMem copy = message;
  CEditMessageDialog dialog(&copy, this);
  if (replyFields) dialog.SetDataFieldsEnumerator(CreateReplyDataFields());
  if (dialog.ShowModal() != wxID_OK) return false;
  message = copy;
  SetModified();
  return true;
}

void CListAutoReplyProp::EditConditions() {
  CRule copy = m_rule;
  CConditionsDialog dialog(copy, true, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_rule = copy;
  SetModified();
}

void CListAutoReplyProp::EditReplyMessage() { EditMessage(m_rule.GetReplyMessage(), true); }

void CListAutoReplyProp::EditForwardOptions() {
  ReadControls();
  CRule copy = m_rule;
  CForwardOptionsDialog dialog(copy, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_rule = copy;
  m_rule.SetForward(1);
  SetModified();
  ShowRule();
}

void CListAutoReplyProp::EditForwardAddresses() {
  ReadControls();
  CRule copy = m_rule;
  CAddressesDialog dialog(nullptr, copy.GetForwardAddresses(), {}, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_rule = copy;
  if (!m_rule.GetForwardAddresses().empty()) m_rule.SetForward(1);
  SetModified();
  ShowRule();
}

void CListAutoReplyProp::EditSendMessage() {
  ReadControls();
  if (!EditMessage(m_rule.GetSendMessageTemplate(), false)) return;
  m_rule.SetSendMessage(1);
  ShowRule();
}

void CListAutoReplyProp::EditSendAddresses() {
  ReadControls();
  CRule copy = m_rule;
  CAddressesDialog dialog(nullptr, copy.GetSendAddresses(), {}, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_rule = copy;
  if (!m_rule.GetSendAddresses().empty()) m_rule.SetSendMessage(1);
  SetModified();
  ShowRule();
}

bool CListAutoReplyProp::OnKillActive() {
  ReadControls();
  if (!IsMessageComplete(m_rule.GetReplyMessage())) {
    AppMessageBoxId(IDP_EDIT_REPLY_MESSAGE, Platform::MB_OK);
    EditReplyMessage();
    return false;
  }
  if (m_rule.GetSendMessage() != 0 && !IsMessageComplete(m_rule.GetSendMessageTemplate())) {
    AppMessageBoxId(IDP_EDIT_SEND_MESSAGE, Platform::MB_OK);
    EditSendMessage();
    return false;
  }
  return true;
}

void CListAutoReplyProp::OnOK() {
  if (!GetListSheet()->AreAllPagesValid()) return;
  ReadControls();
  if (!IsModified()) return;
  m_rule.SetEnabled(1);
  m_rule.SetReply(1);
  if (!SaveAutoReplySettings(m_rule, m_list) ||
      !SetIgnoreSubscribersEnabled(GetBox(IDC_AUTOREPLY_IGNORE_PROSPECTS)->GetValue(), m_list))
    ThrowInternalErrorHere();
}
