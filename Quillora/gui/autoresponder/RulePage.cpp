// The rule-editing dialogs of the sheet's rule pages.
#include "Quillora/gui/autoresponder/RulePage.h"

#include <wx/hyperlink.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Mime/MessageCompleteness.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/autoresponder/RuleActionRows.h"
#include "Quillora/gui/ruledialogs/ConditionsDialog.h"
#include "Quillora/store/Rule.h"

// Runs the rule dialogs and checks the messages in use. An action edit first reads the check boxes
// into the members, so that ticks made before the dialog survive when ShowControls writes the rule
// back. A cancelled dialog neither marks the page changed nor refreshes it.
void CRulePage::EditAction(bool (*edit)(CRule&, wxWindow*)) {
  ReadControls();
  if (!edit(GetActionRule(), this)) return;
  SetModified();
  ShowControls();
}

void CRulePage::EditForwardOptions() { EditAction(&EditRuleForwardOptions); }
void CRulePage::EditForwardAddresses() { EditAction(&EditRuleForwardAddresses); }
void CRulePage::EditSendMessage() { EditAction(&EditRuleSendMessage); }
void CRulePage::EditSendAddresses() { EditAction(&EditRuleSendAddresses); }

// The four links must already exist on the page, because each is looked up by id and bound at
// once.
void CRulePage::BindActionLinks(int forwardOptions, int forwardAddresses, int sendMessage, int sendAddresses) {
  const auto link = [this](int id, void (CRulePage::*action)()) {
    FindWindow(id)->Bind(wxEVT_HYPERLINK, [this, action](wxHyperlinkEvent&) { (this->*action)(); });
  };
  link(forwardOptions, &CRulePage::EditForwardOptions);
  link(forwardAddresses, &CRulePage::EditForwardAddresses);
  link(sendMessage, &CRulePage::EditSendMessage);
  link(sendAddresses, &CRulePage::EditSendAddresses);
}

void CRulePage::EditConditionsOf(CRule& rule, bool withSender) {
  CRule copy = rule;
  CConditionsDialog dialog(copy, withSender, this);
  if (dialog.ShowModal() != wxID_OK) return;
  rule = copy;
  SetModified();
}

void CRulePage::EditMessageOf(CMessageInMem& message, DataFieldsPtr fields) {
  if (EditMessageCopy(message, std::move(fields), this)) SetModified();
}

bool CRulePage::IsValid() {
  // A page that was not shown passes before its controls are read.
  if (!WasShown()) return true;
  ReadControls();
  for (const MessageCheck& check : MessageChecks())
    if (check.inUse && !IsMessageComplete(check.message)) return false;
  return true;
}

bool CRulePage::OnApply() {
  ReadControls();
  for (const MessageCheck& check : MessageChecks()) {
    if (!check.inUse || IsMessageComplete(check.message)) continue;
    AppMessageBox(check.refusal, Platform::MB_OK);
    check.edit();
    // Refuses even if the editor has just completed the message; the next attempt checks from the
    // start, so one incomplete message is reported at a time.
    return false;
  }
  return true;
}
