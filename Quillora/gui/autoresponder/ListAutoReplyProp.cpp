// The Response Message tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/RuleActionRows.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

// Edits the reply rule in m_rule and stores it on OK. OnInitPage loads the rule, ShowControls
// copies its flags to the boxes and ReadControls copies them back after each click, so m_rule
// stays current between events. The box for known prospects is outside this cycle: it belongs to
// another rule, is set in OnInitPage and is read only in OnOK. Boxes are looked up by identifier
// through GetBox rather than held in members.
CListAutoReplyProp::CListAutoReplyProp(const CMailingList& list, bool modified)
    : CRulePage("Response Message", DialogHelpId(IDD_LIST_AUTOREPLY), list, modified) {}

// Gives null when no such window exists yet or when the identifier belongs to another kind of
// control. ReadControls relies on the first case.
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
  top->Add(MakeActionRow(this, {IDC_AUTOREPLY_FORWARD, "&Forward the original ", {1222}, wxID_ANY, {1221}}), 0,
           wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(MakeActionRow(this, {IDC_AUTOREPLY_SEND, "&Send a new ", {1225}, wxID_ANY, {1224}}), 0,
           wxLEFT | wxRIGHT | wxTOP, gap);
  SetSizer(top);

  // FindWindow is dereferenced unchecked, so the buttons must be created before this is called.
  // The inner lambda captures the action by value because it outlives this function.
  const auto bind = [this](int id, void (CListAutoReplyProp::*action)()) {
    FindWindow(id)->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { (this->*action)(); });
  };
  bind(IDC_AUTOREPLY_CONDITIONS, &CListAutoReplyProp::EditConditions);
  bind(IDC_AUTOREPLY_MESSAGE, &CListAutoReplyProp::EditReplyMessage);
  // These are the numbers given to the two action rows above: 1222 and 1221 for forwarding, 1225
  // and 1224 for sending. Change them in both places together.
  BindActionLinks(1222, 1221, 1225, 1224);
  for (int id : {IDC_AUTOREPLY_IGNORE_PROSPECTS, IDC_AUTOREPLY_ADD_SENDER, IDC_AUTOREPLY_FORWARD, IDC_AUTOREPLY_SEND})
    GetBox(id)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      SetModified();
      ReadControls();
    });
}

void CListAutoReplyProp::OnInitPage() {
  if (!LoadAutoReplyRule(m_list, m_rule)) ThrowInternalErrorHere();
  // Set here because ShowControls deals only with flags held in m_rule.
  GetBox(IDC_AUTOREPLY_IGNORE_PROSPECTS)->SetValue(IsIgnoreSubscribersEnabled(m_list));
  ShowControls();
}

// All three boxes must be set before ReadControls, which writes all three back: called earlier, it
// would overwrite a flag not yet shown with the old state of its box. Flags are reduced to 0 or 1
// on the way, so a stored 2 ticks the box and returns as 1.
void CListAutoReplyProp::ShowControls() {
  GetBox(IDC_AUTOREPLY_ADD_SENDER)->SetValue(m_rule.GetAddSenderToProspects() != 0);
  GetBox(IDC_AUTOREPLY_FORWARD)->SetValue(m_rule.GetForward() != 0);
  GetBox(IDC_AUTOREPLY_SEND)->SetValue(m_rule.GetSendMessage() != 0);
  ReadControls();
}

void CListAutoReplyProp::ReadControls() {
  // One box stands for all of them: before CreateControls none exists and the rule must stay
  // untouched.
  if (GetBox(IDC_AUTOREPLY_FORWARD) == nullptr) return;
  m_rule.SetAddSenderToProspects(GetBox(IDC_AUTOREPLY_ADD_SENDER)->GetValue() ? 1 : 0);
  m_rule.SetForward(GetBox(IDC_AUTOREPLY_FORWARD)->GetValue() ? 1 : 0);
  m_rule.SetSendMessage(GetBox(IDC_AUTOREPLY_SEND)->GetValue() ? 1 : 0);
  ReportModified();
}

void CListAutoReplyProp::EditConditions() { EditConditionsOf(m_rule, true); }

void CListAutoReplyProp::EditReplyMessage() { EditMessageOf(m_rule.GetReplyMessage(), CreateReplyDataFields()); }

// The reply is always sent; the new message only with its row ticked.
std::vector<CRulePage::MessageCheck> CListAutoReplyProp::MessageChecks() {
  // Each entry holds whether the message is needed, the message, the text to show and the way to
  // its editor. The second flag comes from m_rule, so it is right only because each click runs
  // ReadControls. The lambdas capture this, so the entries must not outlive the page.
  return {{true, m_rule.GetReplyMessage(), LoadResourceString(IDP_EDIT_REPLY_MESSAGE), [this] { EditReplyMessage(); }},
          {m_rule.GetSendMessage() != 0, m_rule.GetSendMessageTemplate(), LoadResourceString(IDP_EDIT_SEND_MESSAGE),
           [this] { EditSendMessage(); }}};
}

void CListAutoReplyProp::OnOK() {
  // Comes before any change to the rule, so a refused OK stores nothing.
  if (!GetListSheet()->AreAllPagesValid()) return;
  ReadControls();
  if (!IsModified()) return;
  // No control on the page shows these two flags; a modified page stores the rule as enabled and
  // replying, whatever was loaded.
  m_rule.SetEnabled(1);
  m_rule.SetReply(1);
  if (!SaveAutoReplySettings(m_rule, m_list) ||
      !SetIgnoreSubscribersEnabled(GetBox(IDC_AUTOREPLY_IGNORE_PROSPECTS)->GetValue(), m_list))
    ThrowInternalErrorHere();
}
