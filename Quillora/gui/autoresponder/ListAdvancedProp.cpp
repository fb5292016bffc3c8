// The Advanced tab of the autoresponder sheet.
#include "Quillora/gui/autoresponder/ListAdvancedProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/ruledialogs/ForwardOptionsDialog.h"
#include "Quillora/gui/setup/BounceHandlingDialog.h"
#include "Quillora/store/MailingLists.h"

namespace {

// The three kinds of return the bounce dialog offers; no other bit is kept.
constexpr int kBounceKinds = BOUNCE_CANNOT_DELIVER | BOUNCE_SENDER_BLOCKED | BOUNCE_TEMPORARY;

}  // namespace

// Shows two check boxes with their dialogs and keeps the user's choices in members until the
// sheet's OK. OnInitPage fills members and boxes from the list, ReadControls copies the boxes
// back, and OnOK writes the members out. The forwarding addresses and options take another path:
// each dialog loads the rule afresh and saves it at once, so only the switch waits for OK. The
// kinds of return have no control on the page and live in m_bounceOptions alone.
CListAdvancedProp::CListAdvancedProp(const CMailingList& list, bool modified)
    : CListPage("Advanced", DialogHelpId(IDD_LIST_ADVANCED), list, modified) {}

void CListAdvancedProp::CreateControls() {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new CSeparator(this, 1147, "Incoming message processing"), 0, wxEXPAND | wxALL, gap);
  auto* forward = new wxBoxSizer(wxHORIZONTAL);
  m_forwardBox = new wxCheckBox(this, IDC_ADVANCED_FORWARD, "&Forward all unprocessed messages to one or more email");
  forward->Add(m_forwardBox, 0, wxALIGN_CENTER_VERTICAL);
  // The style replaces the default one, so the link has no context menu. Its handler below does
  // not skip the event, which keeps the control from trying to open its empty URL.
  auto* addresses = new wxHyperlinkCtrl(this, IDC_ADVANCED_ADDRESSES, "addresses", wxString(), wxDefaultPosition,
                                        wxDefaultSize, wxHL_ALIGN_LEFT);
  forward->Add(addresses, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
  top->Add(forward, 0, wxLEFT | wxRIGHT, gap);
  auto* options = new wxButton(this, IDC_ADVANCED_OPTIONS, "&Options...");
  top->Add(options, 0, wxLEFT | wxTOP, gap);
  auto* bounces = new wxBoxSizer(wxHORIZONTAL);
  m_bouncesBox = new wxCheckBox(this, IDC_ADVANCED_BOUNCES, "Enable &returned (bounced) message handling");
  bounces->Add(m_bouncesBox, 0, wxALIGN_CENTER_VERTICAL);
  auto* configure = new wxButton(this, IDC_ADVANCED_CONFIGURE, "&Configure...");
  bounces->Add(configure, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  top->Add(bounces, 0, wxALL, gap);
  SetSizer(top);

  // wxWidgets raises this event for user clicks only, not for SetValue, so code that ticks a box
  // must call SetModified and ReadControls itself.
  for (wxCheckBox* box : {m_forwardBox, m_bouncesBox})
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      SetModified();
      ReadControls();
    });
  addresses->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { EditAddresses(); });
  options->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditOptions(); });
  configure->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ConfigureBounces(); });
}

void CListAdvancedProp::OnInitPage() {
  m_forward = IsForwardUnhandledEnabled(m_list);
  m_bounces = m_list.IsBounceHandling();
  // The bits are kept as stored. If Configure is never confirmed, OnOK writes them back unmasked
  // and unchanged.
  m_bounceOptions = m_list.GetBounceHandlingOptions();
  m_forwardBox->SetValue(m_forward);
  m_bouncesBox->SetValue(m_bounces);
  ReadControls();
}

void CListAdvancedProp::ReadControls() {
  // The boxes are null until CreateControls has run; the members then keep their values.
  if (m_forwardBox == nullptr) return;
  m_forward = m_forwardBox->GetValue();
  m_bounces = m_bouncesBox->GetValue();
  ReportModified();
}

void CListAdvancedProp::EditAddresses() {
  ReadControls();
  CRule rule;
  if (!LoadForwardUnhandledRule(m_list, rule)) ThrowInternalErrorHere();
  CAddressesDialog dialog(nullptr, rule.GetForwardAddresses(), {}, this);
  if (dialog.ShowModal() != wxID_OK) return;
  if (!SaveForwardUnhandledRule(rule, m_list)) ThrowInternalErrorHere();
  // Entering addresses with the box off turns forwarding on; an emptied list leaves the box as it
  // was. The rule is already saved here, but the switch itself is stored only by OnOK.
  if (!rule.GetForwardAddresses().empty()) m_forwardBox->SetValue(true);
  SetModified();
  ReadControls();
}

void CListAdvancedProp::EditOptions() {
  ReadControls();
  CRule rule;
  if (!LoadForwardUnhandledRule(m_list, rule)) return;
  CForwardOptionsDialog dialog(rule, this);
  if (dialog.ShowModal() != wxID_OK) return;
  if (!SaveForwardUnhandledRule(rule, m_list)) ThrowInternalErrorHere();
  // Confirmed options tick the box whatever the addresses are, unlike in EditAddresses.
  m_forwardBox->SetValue(true);
  SetModified();
  ReadControls();
}

void CListAdvancedProp::ConfigureBounces() {
  CBounceHandlingDialog dialog(this);
  // Starts from the member, not the stored value, so a second visit before OK shows the choice
  // made in the first.
  dialog.SetBits(m_bounceOptions);
  if (dialog.ShowModal() != wxID_OK) return;
  m_bounceOptions = dialog.GetBits() & kBounceKinds;
  SetModified();
  ReadControls();
}

void CListAdvancedProp::OnOK() {
  ReadControls();
  if (!IsModified()) return;
  // A switch that could not be stored would leave the sheet looking saved: it is an error.
  if (!SetForwardUnhandledEnabled(m_forward, m_list)) ThrowInternalErrorHere();
  // Held to the end of the function, so the switch and its options change under one lock.
  Platform::NamedMutexLock lock(m_list.GetMutex());
  InvalidateAll();
  m_list.SetBounceHandling(m_bounces);
  m_list.SetBounceHandlingOptions(m_bounceOptions);
}
