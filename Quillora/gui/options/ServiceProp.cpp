// The options' Mail Delivery page; see ServiceProp.h.
#include "Quillora/gui/options/ServiceProp.h"

#include <algorithm>
#include <initializer_list>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "Platform/MessageBox.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/gui/options/DispatchLimitDialogs.h"
#include "Quillora/gui/options/OptionsGroup.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

// Moves the mail delivery options between the settings and the page's controls, with a
// DeliveryValues as the carrier in both directions. LoadSettings reads one and ShowValues spreads
// it over the controls; ReadControls gathers it again for the check in OnKillActive and the save
// in OnOK. The save does not repeat the whole check, so OnKillActive has to pass first. The
// too-large reply travels separately in m_reply, from its file through the editor and back.
// ShowOptionsProblem takes the page as an argument and turns a failed check into a message and a
// selected field.
void ShowOptionsProblem(wxWindow* page, const OptionsProblem& problem) {
  (void)AppMessageBox(page, problem.message, Platform::MB_OK);
  // The search starts at the page because control numbers repeat between pages: 1014 is the size
  // edit here and the log size on the Other page. A number that is not a text control's gets the
  // message only.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(problem.control))) {
    edit->SetFocus();
    // Moving the view places the caret, which drops a selection: select last.
    edit->ShowPosition(0);
    edit->SelectAll();
  }
}

// Sets only the title and help number; the control pointers stay null until CreateControls runs,
// so the page can exist without its controls.
CServiceProp::CServiceProp() : CPropertyPage("&Mail Delivery", DialogHelpId(IDD_OPTIONS_DELIVERY)) {}

void CServiceProp::CreateControls() {
  const int gap = FromDIP(6);
  const int indent = FromDIP(18);
  auto* top = new wxBoxSizer(wxVERTICAL);

  // A group: its heading, then its rows beside the group's picture.
  const auto group = [&](int id, const char* caption, const wxArtID& art) {
    return AddOptionsGroup(this, top, id, caption, art);
  };
  const auto line = [&](wxSizer* rows, int leftIndent = 0) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    rows->Add(row, 0, wxLEFT | wxTOP, leftIndent + gap / 2);
    return row;
  };
  // The flags choose the sides that get the gap; 0 leaves none, as for the reply label, whose link
  // brings its own small margin.
  const auto label = [&](wxSizer* row, int id, const char* text, int flags = wxRIGHT) {
    auto* shown = new wxStaticText(this, id, text);
    row->Add(shown, 0, wxALIGN_CENTER_VERTICAL | flags, gap);
    return shown;
  };
  const auto edit = [&](wxSizer* row, int id, int width) {
    auto* box = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(FromDIP(width), -1));
    row->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    return box;
  };

  wxSizer* schedule = group(1137, "Schedule", wxART_REDO);
  label(line(schedule), wxID_ANY, "Receive and send messages");
  wxSizer* everyRow = line(schedule, indent);
  // wxRB_GROUP starts the group that the custom button joins, so setting one clears the other;
  // ShowValues relies on that.
  m_every = new wxRadioButton(this, IDC_DELIVERY_EVERY, "&Every", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  everyRow->Add(m_every, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  m_period = edit(everyRow, IDC_DELIVERY_PERIOD, 50);
  label(everyRow, wxID_ANY, "minute(s)");
  wxSizer* customRow = line(schedule, indent);
  m_custom = new wxRadioButton(this, IDC_DELIVERY_CUSTOM, "&Custom schedule");
  customRow->Add(m_custom, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  m_schedule = edit(customRow, IDC_DELIVERY_SCHEDULE, 170);
  const wxString hint = "For example: 10;11:30;23";
  m_schedule->SetHint(hint);
  // Wide enough for the whole hint (the entry's own padding on top of the text).
  m_schedule->SetMinSize(wxSize(std::max(FromDIP(170), m_schedule->GetTextExtent(hint).x + FromDIP(24)), -1));

  wxSizer* incoming = group(1138, "Incoming mail", wxART_GO_DOWN);
  m_limitSize = new wxCheckBox(this, IDC_DELIVERY_LIMIT_SIZE, "&Limit the size of incoming messages");
  line(incoming)->Add(m_limitSize);
  wxSizer* sizeRow = line(incoming, indent);
  m_sizeLabel = label(sizeRow, IDC_DELIVERY_SIZE_LABEL, "Max. message size:");
  m_maxSize = edit(sizeRow, IDC_DELIVERY_MAX_SIZE, 70);
  m_kb = label(sizeRow, IDC_DELIVERY_KB, "kb");
  wxSizer* replyRow = line(incoming, indent);
  m_replyLabel = label(replyRow, IDC_DELIVERY_REPLY_LABEL, "Reply with this", 0);
  // The link and its grey stand-in take turns in the same place.
  m_replyLink = new wxHyperlinkCtrl(this, IDC_DELIVERY_REPLY_LINK, "message", wxString(), wxDefaultPosition,
                                    wxDefaultSize, wxHL_ALIGN_LEFT);
  replyRow->Add(m_replyLink, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(3));
  m_replyGrey = label(replyRow, IDC_DELIVERY_REPLY_GREY, "message", wxLEFT);
  m_replyGrey->Disable();
  m_removeTooLarge = new wxCheckBox(this, IDC_DELIVERY_REMOVE_TOO_LARGE, "Remove the original message from the POP3 server");
  line(incoming, indent)->Add(m_removeTooLarge);

  wxSizer* outgoing = group(1139, "Outgoing mail", wxART_GO_UP);
  wxSizer* expireRow = line(outgoing);
  m_expire = new wxCheckBox(this, IDC_DELIVERY_EXPIRE, "E&xpire unsendable messages after");
  expireRow->Add(m_expire, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  m_expireAfter = edit(expireRow, IDC_DELIVERY_EXPIRE_AFTER, 50);
  m_expireUnit = new wxChoice(this, IDC_DELIVERY_EXPIRE_UNIT);
  // The list position is the number stored, so the order must stay: 0 is Minutes, 1 Hours, 2 Days.
  for (const char* unit : kExpireUnits) m_expireUnit->Append(unit);
  expireRow->Add(m_expireUnit, 0, wxALIGN_CENTER_VERTICAL);
  m_capitalize =
      new wxCheckBox(this, IDC_DELIVERY_CAPITALIZE, "C&apitalize first letters of names when resolving data fields");
  line(outgoing)->Add(m_capitalize);
  wxSizer* substituteRow = line(outgoing);
  label(substituteRow, wxID_ANY, "Substitute text for empty name field:");
  m_substitute = edit(substituteRow, IDC_DELIVERY_SUBSTITUTE, 140);
  wxSizer* limitsRow = line(outgoing);
  label(limitsRow, IDC_DELIVERY_LIMITS_TEXT, "Limit the number of messages sent per day/month.");
  limitsRow->Add(new wxButton(this, IDC_DELIVERY_LIMITS, "L&imits..."), 0, wxALIGN_CENTER_VERTICAL);
  top->AddSpacer(gap);
  SetSizer(top);

  for (int id : {IDC_DELIVERY_EVERY, IDC_DELIVERY_CUSTOM}) {
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnables(); }, id);
  }
  for (int id : {IDC_DELIVERY_LIMIT_SIZE, IDC_DELIVERY_CAPITALIZE, IDC_DELIVERY_EXPIRE}) {
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnables(); }, id);
  }
  // Handling the event without skipping it keeps the control from opening its empty address in a
  // browser.
  m_replyLink->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { EditReply(); });
  // Out of sight, yet it works should it ever be shown.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { (void)EditDaemonLimits(this, SendDaemon::GetSendDaemon()); },
       IDC_DELIVERY_LIMITS);
  // Set last, once the control pointers are valid; LoadSettings tests it because the options sheet
  // reloads this page after the wizard, opened or not.
  m_created = true;
}

void CServiceProp::OnInitPage() {
  FindWindow(IDC_DELIVERY_LIMITS)->Hide();
  FindWindow(IDC_DELIVERY_LIMITS_TEXT)->Hide();
  LoadSettings();
}

void CServiceProp::LoadSettings() {
  if (!m_created) return;
  // Clearing first drops an unsaved edit, and loading into a local keeps a failed read from
  // leaving part of a message in m_reply.
  m_reply = CMessageInMem();
  CMessageInMem loaded;
  if (loaded.LoadFromFile(TooLargeReplyPath())) m_reply = loaded;
  ShowValues(ReadDeliveryValues());
}

// ChangeValue and the SetValue of boxes and radio buttons send no events, so the bound handlers
// stay quiet and UpdateEnables has to be called at the end.
void CServiceProp::ShowValues(const DeliveryValues& values) {
  (values.usePeriod ? m_every : m_custom)->SetValue(true);
  m_period->ChangeValue(ToWxString(values.period));
  m_schedule->ChangeValue(ToWxString(values.schedule));
  m_expire->SetValue(values.expire);
  m_expireAfter->ChangeValue(ToWxString(values.expireAfter));
  m_expireUnit->SetSelection(values.expireUnit);
  m_limitSize->SetValue(values.limitSize);
  // Whole kilobytes: 5120000 stored bytes show as 5000, while 5000 bytes show as 4 and are saved
  // as 4096.
  m_maxSize->ChangeValue(ToWxString(values.maxSizeKilobytes));
  m_removeTooLarge->SetValue(values.removeTooLarge);
  m_capitalize->SetValue(values.capitalize);
  m_substitute->ChangeValue(ToWxString(values.substitute));
  UpdateEnables();
}

DeliveryValues CServiceProp::ReadControls() const {
  DeliveryValues values;
  values.usePeriod = m_every->GetValue();
  values.period = ToUtf8(m_period->GetValue());
  values.schedule = ToUtf8(m_schedule->GetValue());
  values.expire = m_expire->GetValue();
  values.expireAfter = ToUtf8(m_expireAfter->GetValue());
  // With no item selected GetSelection gives -1, which becomes 2, Days.
  values.expireUnit = ExpireUnitItem(m_expireUnit->GetSelection());
  values.limitSize = m_limitSize->GetValue();
  values.maxSizeKilobytes = ToUtf8(m_maxSize->GetValue());
  values.removeTooLarge = m_removeTooLarge->GetValue();
  values.capitalize = m_capitalize->GetValue();
  values.substitute = ToUtf8(m_substitute->GetValue());
  return values;
}

// Example: Every chosen, expiry off and limit on leave the period edit, the size controls and the
// link usable, and grey the schedule and the delay with its unit.
void CServiceProp::UpdateEnables() {
  const DeliveryEnables enables = DeliveryEnablesFor(m_every->GetValue(), m_expire->GetValue(), m_limitSize->GetValue());
  m_period->Enable(enables.periodEdit);
  m_schedule->Enable(enables.scheduleEdit);
  m_expireAfter->Enable(enables.expiryControls);
  m_expireUnit->Enable(enables.expiryControls);
  for (wxWindow* control : std::initializer_list<wxWindow*>{m_maxSize, m_kb, m_sizeLabel, m_replyLabel, m_removeTooLarge}) {
    control->Enable(enables.sizeControls);
  }
  m_replyLink->Show(enables.replyLink);
  m_replyGrey->Show(!enables.replyLink);
  // A hidden control takes no room in the sizer, so the row is laid out anew after the link and
  // the grey label swap.
  Layout();
}

void CServiceProp::EditReply() {
  // The editor replaces the page's message only when it is finished; the file waits for OK.
  CEditMessageDialog dialog(&m_reply, this);
  dialog.SetDataFieldsEnumerator(CreateReplyDataFields());
  (void)dialog.ShowModal();
}

// False refuses to leave the page. A period of 0 fails while Every is chosen, since it must be at
// least 1, but passes with Custom, where the schedule is checked instead.
bool CServiceProp::OnKillActive() {
  if (const auto problem = CheckDeliveryValues(ReadControls())) {
    ShowOptionsProblem(this, *problem);
    return false;
  }
  return true;
}

// The reply is written on each OK, edited or not.
void CServiceProp::OnOK() {
  SaveDeliveryValues(ReadControls());
  // A reply that cannot be written is not reported.
  (void)m_reply.SaveToFile(TooLargeReplyPath());
}
