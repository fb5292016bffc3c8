// The Opt-In tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListAddLeadProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/RuleActionRows.h"
#include "Quillora/gui/autoresponder/SectionIcon.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/setup/SelectListDialog.h"
#include "Quillora/messaging/DataFieldCatalogues.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingLists.h"

namespace {

constexpr const char* kEditConfirmation = "Please edit the confirmation message.";

// What the master switch turns on and off; the double opt-in row and the note stay
// hidden whatever it says.
const SectionSwitch kSections{
    {1141, 1200, 1201, IDC_ADD_LEAD_CONDITIONS, 1142, 1231, 1232, 1202, IDC_ADD_LEAD_REPLY, IDC_ADD_LEAD_FORWARD, 1223,
     1204, IDC_ADD_LEAD_PARSING, 1143, 1203, IDC_ADD_LEAD_SEND, 1228, IDC_ADD_LEAD_OPT_OUT},
    {{IDC_ADD_LEAD_REPLY_MESSAGE, 124},
     {1222, 1226},
     {1221, 1227},
     {1225, 1229},
     {1224, 1230},
     {IDC_ADD_LEAD_OTHER_LIST, 1235}},
};

}  // namespace

CListAddLeadProp::CListAddLeadProp(const CMailingList& list, bool modified)
    : CRulePage("Opt-In", DialogHelpId(IDD_LIST_ADD_LEAD), list, modified) {}

// Answers null when no child has the id or the child is not a check box. ReadControls uses that to
// tell whether the controls exist; the other callers dereference the result and so must run after
// CreateControls.
wxCheckBox* CListAddLeadProp::GetBox(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

// Works in a fixed order: build every row, hide the unused ones, then bind the events. Hiding and
// binding look the controls up by id and use the result unchecked, so an id listed there must have
// been created above.
void CListAddLeadProp::CreateControls() {
  const int gap = FromDIP(7);
  const int indent = FromDIP(34);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxCheckBox(this, IDC_ADD_LEAD_ENABLED, "&Enable opt-in by email "), 0, wxLEFT | wxRIGHT | wxTOP, gap);
  // The row's sizer is kept in a variable, unlike those of the action rows, so that the closing
  // parenthesis can be appended after the "message" link.
  wxSizer* confirmed = MakeLinkRow(this, IDC_ADD_LEAD_CONFIRMED, "Enable double opt-in (send confirmation ",
                                   {IDC_ADD_LEAD_CONFIRMATION, 1269}, "message");
  confirmed->Add(new wxStaticText(this, 1270, ")"), 0, wxALIGN_CENTER_VERTICAL);
  top->Add(confirmed, 0, wxLEFT | wxRIGHT | wxTOP, gap);

  AddSection(this, top,
             {1141, "Conditions", 1200, IDI_CONDITIONS_ON, 1201,
              "Edit conditions an incoming message must meet to be recognized as an opt-in request.",
              IDC_ADD_LEAD_CONDITIONS, "&Conditions..."});
  AddSection(this, top,
             {1142, "Actions", 1202, IDI_ACTIONS_ON, 1231,
              "Select one or more actions below to take when the sender opts in."});
  top->Add(MakeLinkRow(this, IDC_ADD_LEAD_REPLY, "&Reply with a ", {IDC_ADD_LEAD_REPLY_MESSAGE, 124}, "message"), 0,
           wxLEFT | wxRIGHT, indent);
  top->Add(MakeActionRow(this, {IDC_ADD_LEAD_FORWARD, "&Forward the original ", {1222, 1226}, 1223, {1221, 1227}}), 0,
           wxLEFT | wxRIGHT, indent);
  top->Add(MakeActionRow(this, {IDC_ADD_LEAD_SEND, "&Send a new ", {1225, 1229}, 1228, {1224, 1230}}), 0,
           wxLEFT | wxRIGHT, indent);
  top->Add(MakeLinkRow(this, IDC_ADD_LEAD_OPT_OUT, "&Opt out from another ", {IDC_ADD_LEAD_OTHER_LIST, 1235},
                       "autoresponder"),
           0, wxLEFT | wxRIGHT, indent);
  auto* note = new wxStaticText(this, 1232,
                                "Note: if you are using double opt-in the actions will be triggered after the reply to "
                                "the confirmation message arrives.");
  note->Wrap(FromDIP(400));
  top->Add(note, 0, wxLEFT | wxRIGHT, indent);
  AddSection(this, top,
             {1143, "Advanced", 1203, IDI_ADVANCED_ON, 1204,
              "Optionally, integrate the software with a signup web form by telling it how it can extract fields "
              "from an incoming message.",
              IDC_ADD_LEAD_PARSING, "Form/&Parsing..."});
  SetSizer(top);
  // Hidden before the sheet takes its size, so they leave no gap: double opt-in (kept
  // as stored), its note, and the form parsing, which does nothing yet.
  for (int id : {1143, 1203, 1204, IDC_ADD_LEAD_PARSING, IDC_ADD_LEAD_CONFIRMED, IDC_ADD_LEAD_CONFIRMATION, 1269, 1232,
                 1270})
    FindWindow(id)->Hide();

  // The handlers do not call Skip, so the click counts as handled and wxWidgets does not go on to
  // open the link's URL in a browser.
  const auto link = [this](int id, void (CListAddLeadProp::*action)()) {
    FindWindow(id)->Bind(wxEVT_HYPERLINK, [this, action](wxHyperlinkEvent&) { (this->*action)(); });
  };
  link(IDC_ADD_LEAD_REPLY_MESSAGE, &CListAddLeadProp::EditReplyMessage);
  link(IDC_ADD_LEAD_CONFIRMATION, &CListAddLeadProp::EditConfirmationMessage);
  link(IDC_ADD_LEAD_OTHER_LIST, &CListAddLeadProp::ChooseOtherList);
  // These are the first ids of the link pairs given to the forward and send rows above; the two
  // places must be changed together.
  BindActionLinks(1222, 1221, 1225, 1224);
  FindWindow(IDC_ADD_LEAD_CONDITIONS)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditConditions(); });
  // One handler serves all six boxes. Each click copies every box into the members, so the rules
  // are up to date when an editor or MessageChecks reads them; only the master switch changes
  // which controls are usable, so only it refreshes them.
  for (int id : {IDC_ADD_LEAD_ENABLED, IDC_ADD_LEAD_CONFIRMED, IDC_ADD_LEAD_REPLY, IDC_ADD_LEAD_FORWARD,
                 IDC_ADD_LEAD_SEND, IDC_ADD_LEAD_OPT_OUT})
    GetBox(id)->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) {
      SetModified();
      ReadControls();
      if (id == IDC_ADD_LEAD_ENABLED) UpdateControls();
    });
}

// Fills the two rules and the two flags from the stored settings, then shows them. The boxes must
// exist by now, since ShowControls uses them unchecked. A failed load throws before any control is
// set.
void CListAddLeadProp::OnInitPage() {
  if (!LoadAddLeadSettings(m_list, m_addRule, m_finalizeRule)) ThrowInternalErrorHere();
  m_enabled = IsAddLeadEnabled(m_list);
  m_confirmed = IsConfirmedOptInEnabled(m_list);
  ShowControls();
}

void CListAddLeadProp::ShowControls() {
  // SetValue sends no wxEVT_CHECKBOX, so filling the boxes neither marks the page as modified nor
  // runs ReadControls while some boxes still hold old values.
  GetBox(IDC_ADD_LEAD_ENABLED)->SetValue(m_enabled);
  GetBox(IDC_ADD_LEAD_CONFIRMED)->SetValue(m_confirmed);
  // The rule keeps its actions as numbers: any nonzero value shows as ticked, and ReadControls
  // writes a ticked box back as 1.
  GetBox(IDC_ADD_LEAD_REPLY)->SetValue(m_finalizeRule.GetReply() != 0);
  GetBox(IDC_ADD_LEAD_FORWARD)->SetValue(m_finalizeRule.GetForward() != 0);
  GetBox(IDC_ADD_LEAD_SEND)->SetValue(m_finalizeRule.GetSendMessage() != 0);
  GetBox(IDC_ADD_LEAD_OPT_OUT)->SetValue(m_finalizeRule.GetRemoveFromOtherList() != 0);
  UpdateControls();
}

// Takes the state from the box itself, so it gives the right result both after loading and
// directly after a click.
void CListAddLeadProp::UpdateControls() { ApplySectionSwitch(this, kSections, GetBox(IDC_ADD_LEAD_ENABLED)->GetValue()); }

void CListAddLeadProp::ReadControls() {
  // Without controls the members keep what they hold. Testing one box is enough, because
  // CreateControls makes all six together.
  if (GetBox(IDC_ADD_LEAD_ENABLED) == nullptr) return;
  m_enabled = GetBox(IDC_ADD_LEAD_ENABLED)->GetValue();
  // This box is hidden but still exists and was set from the stored value, so reading it back
  // keeps the stored double opt-in setting.
  m_confirmed = GetBox(IDC_ADD_LEAD_CONFIRMED)->GetValue();
  // The action boxes are read even while the master switch is off, so switching opt-in off and on
  // again does not lose the ticks.
  m_finalizeRule.SetReply(GetBox(IDC_ADD_LEAD_REPLY)->GetValue() ? 1 : 0);
  m_finalizeRule.SetForward(GetBox(IDC_ADD_LEAD_FORWARD)->GetValue() ? 1 : 0);
  m_finalizeRule.SetSendMessage(GetBox(IDC_ADD_LEAD_SEND)->GetValue() ? 1 : 0);
  m_finalizeRule.SetRemoveFromOtherList(GetBox(IDC_ADD_LEAD_OPT_OUT)->GetValue() ? 1 : 0);
}

// The conditions belong to m_addRule, while the actions ticked on this page belong to
// m_finalizeRule.
void CListAddLeadProp::EditConditions() { EditConditionsOf(m_addRule, false); }

void CListAddLeadProp::EditReplyMessage() { EditMessageOf(m_finalizeRule.GetReplyMessage(), CreateReplyDataFields()); }

void CListAddLeadProp::EditConfirmationMessage() {
  // The confirmation goes to someone not yet a prospect, but the form's fields may be
  // parsed into the autoresponder's own prospect fields: offer those too.
  const std::vector<std::string> names = m_list.GetMemberCustomFields()->GetFieldNames();
  // The confirmation is the reply message of m_addRule; the reply sent as an action is that of
  // m_finalizeRule. Swapping the two rules would edit the wrong text.
  EditMessageOf(m_addRule.GetReplyMessage(), CreateReplyDataFieldsWithCustomFields(names));
}

void CListAddLeadProp::ChooseOtherList() {
  CMailingLists& lists = GetMailingLists();
  // The list stored in the rule is looked up by its GUID to give the dialog its starting
  // selection.
  CSelectListDialog dialog(lists, lists.FindByGuid(m_finalizeRule.GetOtherListGuid()), this);
  // Cancelling, or confirming with no row selected (a negative record), leaves both the rule and
  // the modified state alone. The test also keeps a negative index from reaching GetAt below.
  if (dialog.ShowModal() != wxID_OK || dialog.GetSelectedRecord() < 0) return;
  // Only the choice changes: whether to opt out of it stays the box's business.
  m_finalizeRule.SetOtherListGuid(lists.GetAt(dialog.GetSelectedRecord()).GetGuid());
  SetModified();
}

// Asked whatever the master switch says: a ticked action is stored either way.
std::vector<CRulePage::MessageCheck> CListAddLeadProp::MessageChecks() {
  // Each entry holds whether its message is in use, the message, the text to show and the editor
  // to open. Forwarding has no entry because it has no message of its own here. The confirmation
  // entry follows m_confirmed, so it can apply although its box is hidden.
  return {{m_finalizeRule.GetReply() != 0, m_finalizeRule.GetReplyMessage(), LoadResourceString(IDP_EDIT_REPLY_MESSAGE),
           [this] { EditReplyMessage(); }},
          {m_finalizeRule.GetSendMessage() != 0, m_finalizeRule.GetSendMessageTemplate(),
           LoadResourceString(IDP_EDIT_SEND_MESSAGE), [this] { EditSendMessage(); }},
          {m_confirmed, m_addRule.GetReplyMessage(), kEditConfirmation, [this] { EditConfirmationMessage(); }}};
}

// Validity is asked of the whole sheet first, so one invalid page keeps this page from storing
// anything. The boxes are then read once more before saving, and an unmodified page writes
// nothing. The three stores run in order, rules first, then the double opt-in flag, then the
// master switch; the first to answer false skips the rest and throws.
void CListAddLeadProp::OnOK() {
  if (!GetListSheet()->AreAllPagesValid()) return;
  ReadControls();
  if (!IsModified()) return;
  // A store that fails would leave the sheet looking saved: it is an internal error.
  if (!SaveAddLeadSettings(m_addRule, m_finalizeRule, m_list) || !SetConfirmedOptInEnabled(m_confirmed, m_list) ||
      !SetAddLeadEnabled(m_enabled, m_list))
    ThrowInternalErrorHere();
}
