// The Opt-Out tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListLeadRemovalProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/RuleActionRows.h"
#include "Quillora/gui/autoresponder/SectionIcon.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

namespace {

const SectionSwitch kSections{
    {1141, 1200, 1201, IDC_LEAD_REMOVAL_CONDITIONS, 1142, 1231, 1202, IDC_LEAD_REMOVAL_REPLY, IDC_LEAD_REMOVAL_MESSAGE,
     IDC_LEAD_REMOVAL_FORWARD, 1223, 1204, IDC_LEAD_REMOVAL_PARSING, 1143, 1203, IDC_LEAD_REMOVAL_SEND, 1228,
     IDC_LEAD_REMOVAL_BLOCK},
    {{1222, 1224}, {1221, 1225}, {1227, 1229}, {1226, 1230}},
};

}  // namespace

CListLeadRemovalProp::CListLeadRemovalProp(const CMailingList& list, bool modified)
    : CRulePage("Opt-Out ", DialogHelpId(IDD_LIST_LEAD_REMOVAL), list, modified) {}

// The result is null when the page has no such child or when the child is not a check box;
// ReadControls relies on this to notice that the controls are not there yet.
wxCheckBox* CListLeadRemovalProp::GetBox(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

void CListLeadRemovalProp::CreateControls() {
  const int gap = FromDIP(7);
  const int indent = FromDIP(34);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxCheckBox(this, IDC_LEAD_REMOVAL_ENABLED, "&Enable opt-out by email "), 0, wxLEFT | wxRIGHT | wxTOP,
           gap);
  AddSection(this, top,
             {1141, "Conditions", 1200, IDI_CONDITIONS_ON, 1201,
              "Edit the conditions a message must meet in order for its sender to be removed from the follow-up list.",
              IDC_LEAD_REMOVAL_CONDITIONS, "Co&nditions..."});
  AddSection(this, top,
             {1142, "Actions", 1202, IDI_ACTIONS_ON, 1231,
              "Select one or more actions below to be taken in case the message meets the conditions above."});
  auto* reply = new wxBoxSizer(wxHORIZONTAL);
  reply->Add(new wxCheckBox(this, IDC_LEAD_REMOVAL_REPLY, "&Reply to the sender of the original message"), 1,
             wxALIGN_CENTER_VERTICAL);
  reply->Add(new wxButton(this, IDC_LEAD_REMOVAL_MESSAGE, "&Message..."), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  top->Add(reply, 0, wxEXPAND | wxLEFT | wxRIGHT, indent);
  top->Add(MakeActionRow(this, {IDC_LEAD_REMOVAL_FORWARD, "&Forward the original ", {1222, 1224}, 1223, {1221, 1225}}),
           0, wxLEFT | wxRIGHT, indent);
  top->Add(MakeActionRow(this, {IDC_LEAD_REMOVAL_SEND, "&Send a new ", {1227, 1229}, 1228, {1226, 1230}}), 0,
           wxLEFT | wxRIGHT, indent);
  top->Add(new wxCheckBox(this, IDC_LEAD_REMOVAL_BLOCK, "Add the sender to the list of blocked email addresses"), 0,
           wxLEFT | wxRIGHT, indent);
  AddSection(this, top,
             {1143, "Advanced", 1203, IDI_ADVANCED_ON, 1204,
              "Optionally, integrate the software with an opt-out web form by telling it how it can extract fields "
              "from an incoming message.",
              IDC_LEAD_REMOVAL_PARSING, "Form/&Parsing..."});
  SetSizer(top);
  // Hidden before the sheet takes its size, so they leave no gap: blocking (kept as
  // stored) and the form parsing, which does nothing yet.
  for (int id : {1143, 1203, 1204, IDC_LEAD_REMOVAL_PARSING, IDC_LEAD_REMOVAL_BLOCK}) FindWindow(id)->Hide();

  BindActionLinks(1222, 1221, 1227, 1226);
  FindWindow(IDC_LEAD_REMOVAL_CONDITIONS)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditConditions(); });
  FindWindow(IDC_LEAD_REMOVAL_MESSAGE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditReplyMessage(); });
  for (int id : {IDC_LEAD_REMOVAL_ENABLED, IDC_LEAD_REMOVAL_REPLY, IDC_LEAD_REMOVAL_FORWARD, IDC_LEAD_REMOVAL_SEND,
                 IDC_LEAD_REMOVAL_BLOCK})
    GetBox(id)->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) {
      // The flag has to be set here because OnOK skips saving when the page is not modified.
      SetModified();
      ReadControls();
      // The other boxes do not affect which sections are usable, so only the master box runs the
      // switch.
      if (id == IDC_LEAD_REMOVAL_ENABLED) UpdateControls();
    });
}

void CListLeadRemovalProp::OnInitPage() {
  // m_rule is filled before ShowControls runs, which reads the boxes' states from it.
  if (!LoadLeadRemovalRule(m_list, m_rule)) ThrowInternalErrorHere();
  ShowControls();
}

void CListLeadRemovalProp::ShowControls() {
  GetBox(IDC_LEAD_REMOVAL_ENABLED)->SetValue(m_rule.GetEnabled() != 0);
  GetBox(IDC_LEAD_REMOVAL_REPLY)->SetValue(m_rule.GetReply() != 0);
  GetBox(IDC_LEAD_REMOVAL_FORWARD)->SetValue(m_rule.GetForward() != 0);
  GetBox(IDC_LEAD_REMOVAL_SEND)->SetValue(m_rule.GetSendMessage() != 0);
  GetBox(IDC_LEAD_REMOVAL_BLOCK)->SetValue(m_rule.GetBlockSender() != 0);
  // Setting a check box from code raises no click event, so the sections have to be brought in
  // line with the master box explicitly.
  UpdateControls();
}

void CListLeadRemovalProp::UpdateControls() {
  ApplySectionSwitch(this, kSections, GetBox(IDC_LEAD_REMOVAL_ENABLED)->GetValue());
}

void CListLeadRemovalProp::ReadControls() {
  // CreateControls makes the boxes together, so testing one of them is enough.
  if (GetBox(IDC_LEAD_REMOVAL_ENABLED) == nullptr) return;
  m_rule.SetEnabled(GetBox(IDC_LEAD_REMOVAL_ENABLED)->GetValue() ? 1 : 0);
  m_rule.SetReply(GetBox(IDC_LEAD_REMOVAL_REPLY)->GetValue() ? 1 : 0);
  m_rule.SetForward(GetBox(IDC_LEAD_REMOVAL_FORWARD)->GetValue() ? 1 : 0);
  m_rule.SetSendMessage(GetBox(IDC_LEAD_REMOVAL_SEND)->GetValue() ? 1 : 0);
  // The box is hidden, yet it was set from the stored rule, so reading it back carries the stored
  // setting through a save unchanged.
  m_rule.SetBlockSender(GetBox(IDC_LEAD_REMOVAL_BLOCK)->GetValue() ? 1 : 0);
}

void CListLeadRemovalProp::EditConditions() { EditConditionsOf(m_rule, false); }

// The reply is only edited here; whether it is sent stays the box's business.
void CListLeadRemovalProp::EditReplyMessage() { EditMessageOf(m_rule.GetReplyMessage(), CreateReplyDataFields()); }

// Pairs each action that has a message of its own with the text to show and the editor to open.
// Forwarding passes on the original and so has no entry. The flags come from m_rule, so the boxes
// must have been read before this is called.
std::vector<CRulePage::MessageCheck> CListLeadRemovalProp::MessageChecks() {
  return {{m_rule.GetReply() != 0, m_rule.GetReplyMessage(), LoadResourceString(IDP_EDIT_OPT_OUT_REPLY),
           [this] { EditReplyMessage(); }},
          {m_rule.GetSendMessage() != 0, m_rule.GetSendMessageTemplate(), LoadResourceString(IDP_EDIT_OPT_OUT_SEND),
           [this] { EditSendMessage(); }}};
}

void CListLeadRemovalProp::OnOK() {
  if (!GetListSheet()->AreAllPagesValid()) return;
  // Read before the forced values below are set, so that these have the last word on what is
  // stored.
  ReadControls();
  if (!IsModified()) return;
  // What makes this rule the opt-out, whatever an older version or a hand edit stored:
  // the sender leaves the prospects, nothing after it runs, and only active prospects
  // can opt out.
  m_rule.SetRemoveSenderFromProspects(1);
  m_rule.SetStopProcessing(1);
  m_rule.SetFromCondition(1);
  m_rule.SetFromActiveProspect(1);
  // Together with the two lines above, this limits the rule to senders who are prospects and still
  // active; an inactive prospect does not match.
  m_rule.SetFromInactiveProspect(0);
  if (!SaveLeadRemovalRule(m_rule, m_list)) ThrowInternalErrorHere();
}
