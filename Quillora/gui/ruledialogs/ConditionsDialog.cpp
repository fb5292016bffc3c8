// The conditions dialog.
#include "Quillora/gui/ruledialogs/ConditionsDialog.h"

#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/ruledialogs/WordsDialog.h"

namespace {

// Edits which conditions of a rule apply and opens the list dialogs behind them. The constructor
// builds a row per condition and sets the boxes from the rule; ApplyEnableRule then switches the
// rows on or off with the radio buttons. EditList works on a copy of the rule and writes it to
// m_rule as soon as the list dialog is accepted, without waiting for Ok. Ok writes only the
// condition switches, so the lists stay in the rule even when their conditions are off.
struct ConditionText {
  int boxId, linkId, lookAlikeId;
  const char* box;
  const char* link;
};

// Indexed by the condition's number, so the entries must stay in the order of the Condition
// values.
constexpr ConditionText kConditionTexts[] = {
    {IDC_CONDITION_SENDER, 1028, 1033, "The message is sent from one or more specific", "addresses"},
    {IDC_CONDITION_SUBJECT, 1026, 1034, "The S&ubject line contains specific", "words  "},
    {IDC_CONDITION_BODY, 1027, 1031, "The &body contains specific", "words  "},
    {IDC_CONDITION_TO, 1030, 1035, "The T&o line contains specific", "addresses  "},
};

}  // namespace

CConditionsDialog::CConditionsDialog(CRule& rule, bool withSender, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Conditions"), m_rule(rule), m_withSender(withSender) {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  // wxRB_GROUP starts the group and the next radio button joins it, which makes the two exclude
  // each other. No other radio button should be created between them.
  m_all = new wxRadioButton(this, IDC_CONDITIONS_ALL, "&All incoming messages", wxDefaultPosition, wxDefaultSize,
                            wxRB_GROUP);
  m_some = new wxRadioButton(this, IDC_CONDITIONS_SOME, "Every incoming message that meets the following &conditions:");
  top->Add(m_all, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(m_some, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  // Without the sender the loop starts one condition later, and the sender's row keeps a null box,
  // which the later loops test for.
  for (int condition = withSender ? kSender : kSubject; condition < kConditionCount; ++condition) {
    const ConditionText& text = kConditionTexts[condition];
    Row& row = m_rows[condition];
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    row.box = new wxCheckBox(this, text.boxId, text.box);
    line->Add(row.box, 0, wxALIGN_CENTER_VERTICAL);
    // The link and its inert look-alike share a place; one of them shows.
    row.link = new wxHyperlinkCtrl(this, text.linkId, text.link, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxHL_ALIGN_LEFT);
    row.lookAlike = new wxStaticText(this, text.lookAlikeId, text.link);
    row.lookAlike->Disable();
    line->Add(row.link, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    line->Add(row.lookAlike, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    top->Add(line, 0, wxLEFT | wxRIGHT | wxTOP, gap);
    // The condition is captured by value because the loop variable changes and then ends before a
    // click. Handling the event also keeps wxHyperlinkCtrl from trying to open its URL, which is
    // empty here.
    row.link->Bind(wxEVT_HYPERLINK, [this, condition](wxHyperlinkEvent&) { EditList(static_cast<Condition>(condition)); });
  }
  top->Add(new CSeparator(this, IDC_CONDITIONS_SEPARATOR, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(8))), 0,
           wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizer(top);

  if (m_withSender) m_rows[kSender].box->SetValue(m_rule.GetFromCondition() != 0);
  m_rows[kSubject].box->SetValue(m_rule.GetSubjectCondition() != 0);
  m_rows[kBody].box->SetValue(m_rule.GetBodyCondition() != 0);
  m_rows[kTo].box->SetValue(m_rule.GetToCondition() != 0);
  bool anySet = false;
  // Only rows that were built count: a rule with nothing but a sender condition opens as "All"
  // when the sender is not offered.
  for (const Row& row : m_rows)
    if (row.box != nullptr && row.box->GetValue()) anySet = true;
  m_all->SetValue(!anySet);
  m_some->SetValue(anySet);
  // Runs after the radio buttons are set, since it reads m_some, and after SetSizer, since it
  // sizes the dialog through the sizer.
  ApplyEnableRule();

  m_all->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ApplyEnableRule(); });
  m_some->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ApplyEnableRule(); });
  // The event is not skipped, so wxDialog's own OK handling does not run as well.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); }, wxID_OK);
  const int templateNumber = withSender ? IDD_CONDITIONS_WITH_SENDER : IDD_CONDITIONS;
  RouteHelpRequests(this, [templateNumber] { return DialogHelpId(templateNumber); });
}

// Disabling a box leaves its tick alone, so going to "All" and back brings the earlier choice into
// view again.
void CConditionsDialog::ApplyEnableRule() {
  const bool some = m_some->GetValue();
  for (Row& row : m_rows) {
    if (row.box == nullptr) continue;
    row.box->Enable(some);
    row.link->Show(some);
    row.lookAlike->Show(!some);
  }
  // The link is a little taller than its look-alike: the dialog grows to fit either.
  if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
}

void CConditionsDialog::EditList(Condition condition) {
  // The list dialogs edit this copy, so cancelling one leaves m_rule untouched. It is declared
  // before the dialog pointer and so is destroyed after the dialog, which holds references into
  // it.
  CRule copy = m_rule;
  std::unique_ptr<wxDialog> dialog;
  switch (condition) {
    case kSender:
      // Owner and list must belong to the same copy; otherwise the list and its regular-expression
      // flag would end up in different rules.
      dialog = std::make_unique<CAddressesDialog>(&copy, copy.GetFromAddresses(), CAddressesDialog::SenderCondition(), this);
      break;
    case kSubject: dialog = std::make_unique<CSubjectWordsDialog>(copy, this); break;
    case kBody: dialog = std::make_unique<CBodyWordsDialog>(copy, this); break;
    case kTo:
      dialog = std::make_unique<CAddressesDialog>(&copy, copy.GetToAddresses(), CAddressesDialog::ToCondition(), this);
      break;
    default: return;
  }
  if (dialog->ShowModal() != wxID_OK) return;
  m_rule = copy;
  // An address condition also counts as filled by its prospect flags: an empty sender list with
  // the active-prospect flag set still ticks the box.
  bool filled = false;
  switch (condition) {
    case kSender:
      filled = !m_rule.GetFromAddresses().empty() || m_rule.GetFromActiveProspect() || m_rule.GetFromInactiveProspect();
      break;
    case kSubject: filled = !m_rule.GetSubjectWords().empty(); break;
    case kBody: filled = !m_rule.GetBodyWords().empty(); break;
    case kTo:
      filled = !m_rule.GetToAddresses().empty() || m_rule.GetToActiveProspect() || m_rule.GetToInactiveProspect();
      break;
    default: break;
  }
  // The box is only ever ticked here; emptying a list leaves its tick as it was.
  if (filled) m_rows[condition].box->SetValue(true);
}

void CConditionsDialog::Ok() {
  const bool some = m_some->GetValue();
  // A tick counts only under "conditions". With Subject alone ticked, the subject switch becomes 1
  // and the others 0; with "All" chosen, the same tick gives 0. Choosing "conditions" with nothing
  // ticked also stores zeros, so the dialog opens as "All" next time.
  const auto ticked = [&](Condition condition) { return some && m_rows[condition].box->GetValue() ? 1 : 0; };
  m_rule.SetSubjectCondition(ticked(kSubject));
  m_rule.SetBodyCondition(ticked(kBody));
  // When the sender is not offered, its switch keeps the value it had; its row also has no box to
  // read.
  if (m_withSender) m_rule.SetFromCondition(ticked(kSender));
  m_rule.SetToCondition(ticked(kTo));
  CloseDialogWith(*this, wxID_OK);
}
