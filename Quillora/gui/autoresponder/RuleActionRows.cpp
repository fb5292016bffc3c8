// The action rows, their dialogs and the section switch of the rule pages.
#include "Quillora/gui/autoresponder/RuleActionRows.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/autoresponder/SectionIcon.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/ruledialogs/ForwardOptionsDialog.h"
#include "Quillora/store/Rule.h"

void AddLink(wxWindow* page, wxSizer* row, const LinkIds& ids, const wxString& text) {
  auto* link = new wxHyperlinkCtrl(page, ids.link, text, wxString(), wxDefaultPosition, wxDefaultSize, wxHL_ALIGN_LEFT);
  row->Add(link, 0, wxALIGN_CENTER_VERTICAL);
  if (ids.standIn == 0) return;
  // As wide as the link, its words centred, and the row kept as high as the link: the
  // toolkit pads a link like a button, and nothing may shift when the two swap.
  const wxSize linkSize = link->GetBestSize();
  auto* standIn = new wxStaticText(page, ids.standIn, text, wxDefaultPosition, wxSize(linkSize.x, -1),
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  row->SetMinSize(wxSize(-1, std::max(row->GetMinSize().y, linkSize.y)));
  standIn->Disable();
  standIn->Hide();
  row->Add(standIn, 0, wxALIGN_CENTER_VERTICAL);
}

wxSizer* MakeLinkRow(wxWindow* page, int box, const char* label, const LinkIds& link, const wxString& linkText) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxCheckBox(page, box, label), 0, wxALIGN_CENTER_VERTICAL);
  AddLink(page, row, link, linkText);
  return row;
}

wxSizer* MakeActionRow(wxWindow* page, const ActionRowIds& ids) {
  wxSizer* row = MakeLinkRow(page, ids.box, ids.label, ids.message, "message");
  row->Add(new wxStaticText(page, ids.textId, " to one or more email "), 0, wxALIGN_CENTER_VERTICAL);
  AddLink(page, row, ids.addresses, "addresses");
  return row;
}

void AddSection(wxWindow* page, wxSizer* column, const SectionIds& ids) {
  const int gap = page->FromDIP(7);
  column->Add(new CSeparator(page, ids.separator, ids.heading), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new CSectionIcon(page, ids.icon, ids.onIcon), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  auto* words = new wxStaticText(page, ids.textId, ids.text);
  // Wrapped narrower beside a button, so the page keeps the width of the widest row.
  words->Wrap(page->FromDIP(ids.buttonId != 0 ? 300 : 400));
  row->Add(words, 1, wxALIGN_CENTER_VERTICAL);
  if (ids.buttonId != 0)
    row->Add(new wxButton(page, ids.buttonId, ids.button), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  column->Add(row, 0, wxEXPAND | wxALL, gap);
}

void ApplySectionSwitch(wxWindow* page, const SectionSwitch& sections, bool on) {
  for (int id : sections.enabled) {
    wxWindow* control = page->FindWindow(id);
    if (control == nullptr) continue;
    control->Enable(on);
    if (auto* icon = dynamic_cast<CSectionIcon*>(control)) icon->SetOn(on);
  }
  for (const LinkIds& ids : sections.links) {
    page->FindWindow(ids.link)->Show(on);
    page->FindWindow(ids.standIn)->Show(!on);
  }
  page->Layout();
}

namespace {

// The address list dialog on a copy of the rule; on OK the copy is kept and the action
// switched on when its list holds an address.
template <class List, class Switch>
bool EditRuleAddresses(CRule& rule, wxWindow* parent, List list, Switch switchOn) {
  CRule copy = rule;
  CAddressesDialog dialog(nullptr, (copy.*list)(), {}, parent);
  if (dialog.ShowModal() != wxID_OK) return false;
  rule = copy;
  if (!(rule.*list)().empty()) (rule.*switchOn)(1);
  return true;
}

}  // namespace

bool EditRuleForwardOptions(CRule& rule, wxWindow* parent) {
  CRule copy = rule;
  CForwardOptionsDialog dialog(copy, parent);
  if (dialog.ShowModal() != wxID_OK) return false;
  rule = copy;
  rule.SetForward(1);
  return true;
}

bool EditRuleForwardAddresses(CRule& rule, wxWindow* parent) {
  return EditRuleAddresses(rule, parent, &CRule::GetForwardAddresses, &CRule::SetForward);
}

bool EditRuleSendAddresses(CRule& rule, wxWindow* parent) {
  return EditRuleAddresses(rule, parent, &CRule::GetSendAddresses, &CRule::SetSendMessage);
}

bool EditRuleSendMessage(CRule& rule, wxWindow* parent) {
  if (!EditMessageCopy(rule.GetSendMessageTemplate(), nullptr, parent)) return false;
  rule.SetSendMessage(1);
  return true;
}

bool EditMessageCopy(CMessageInMem& message, DataFieldsPtr fields, wxWindow* parent) {
  CMessageInMem copy = message;
  CEditMessageDialog dialog(&copy, parent);
  if (fields) dialog.SetDataFieldsEnumerator(std::move(fields));
  if (dialog.ShowModal() != wxID_OK) return false;
  message = copy;
  return true;
}
