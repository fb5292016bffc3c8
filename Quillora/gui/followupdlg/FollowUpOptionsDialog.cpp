// The follow-up options window (see FollowUpOptionsDialog.h).
#include "Quillora/gui/followupdlg/FollowUpOptionsDialog.h"

#include "Quillora/gui/editor/EditMessageDialog.h"

#include <utility>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/MessageBox.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/followup/FollowUpOptions.h"
#include "Quillora/store/FollowUps.h"

namespace {

// The program's message editor unless a test put its own in its place.
FollowUpMessageEditor& Editor() {
  // Built on the first call and handed out by reference, so SetFollowUpMessageEditor can assign to
  // this same object and later calls of EditMessage use the replacement.
  static FollowUpMessageEditor editor = [](CMessage& message, DataFieldsPtr fields, wxWindow* parent) {
    CEditMessageDialog dialog(&message, parent);
    dialog.SetDataFieldsEnumerator(std::move(fields));
    return dialog.ShowModal() == wxID_OK;
  };
  return editor;
}

// The parent window owns the bitmap control and deletes it with its other children, so callers
// only place it in a sizer.
wxStaticBitmap* Icon(wxWindow* parent, const wxArtID& art) {
  return new wxStaticBitmap(parent, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(32, 32)));
}

}  // namespace

void SetFollowUpMessageEditor(FollowUpMessageEditor editor) { Editor() = std::move(editor); }

// Creates the controls in the order Tab visits them, lays them out, then fills them from the item
// and binds the handlers. The item is held by reference, so it must outlive the dialog.
CFollowUpOptionsDialog::CFollowUpOptionsDialog(std::vector<std::string> customFieldNames,
                                               std::vector<std::string> names, int editedIndex, CFollowUpItem& item,
                                               wxWindow* parent)
    : wxDialog(parent, IDD_FOLLOWUP_OPTIONS, _("Follow Up Properties"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_customFieldNames(std::move(customFieldNames)),
      m_names(std::move(names)),
      m_editedIndex(editedIndex),
      m_item(item) {
  const int gap = FromDIP(7);
  const int indent = FromDIP(12);

  auto* nameLabel = new wxStaticText(this, wxID_ANY, _("Follow-up &name: "));
  m_name = new wxTextCtrl(this, IDC_FOLLOWUP_NAME);
  m_name->SetMaxLength(CFollowUps::GetNameMaxLength());
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(Icon(this, wxART_EDIT), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  nameRow->Add(nameLabel, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  nameRow->Add(m_name, 1, wxALIGN_CENTRE_VERTICAL);

  auto* scheduleText = new wxStaticText(
      this, wxID_ANY,
      ToWxString("Enter the time interval since the last follow-up message was sent to this lead. \nNote: if it's "
                 "the first follow up message, this is time since the lead was added to the follow-up list)."));
  // Wrapping has to come before SetSizerAndFit below, which would otherwise size the dialog to the
  // unwrapped lines.
  scheduleText->Wrap(FromDIP(330));
  auto* scheduleRow = new wxBoxSizer(wxHORIZONTAL);
  scheduleRow->Add(Icon(this, wxART_INFORMATION), 0, wxRIGHT, gap);
  scheduleRow->Add(scheduleText, 1);
  auto* intervalLabel = new wxStaticText(this, wxID_ANY, _("Time &interval:"));
  m_interval = new wxTextCtrl(this, IDC_FOLLOWUP_INTERVAL);
  // The order must match IntervalUnit (hours 0, days 1, weeks 2): the selected index is used
  // directly as the unit, both when the dialog is filled and in Confirm.
  const wxString units[] = {_("hours"), _("days"), _("weeks")};
  m_unit = new wxChoice(this, IDC_FOLLOWUP_UNIT, wxDefaultPosition, wxDefaultSize, 3, units);
  auto* intervalRow = new wxBoxSizer(wxHORIZONTAL);
  intervalRow->Add(intervalLabel, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  intervalRow->Add(m_interval, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  intervalRow->Add(m_unit, 0, wxALIGN_CENTRE_VERTICAL);

  auto* messageLabel = new wxStaticText(this, wxID_ANY, _("Customize the follow-up message "));
  auto* messageButton = new wxButton(this, IDC_FOLLOWUP_MESSAGE, _("&Message..."));
  auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
  messageRow->Add(Icon(this, wxART_NEW), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  messageRow->Add(messageLabel, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  messageRow->Add(messageButton, 0, wxALIGN_CENTRE_VERTICAL);

  auto* top = new wxBoxSizer(wxVERTICAL);
  // Captures the local sizer and gap by reference, so it may be called only while the constructor
  // runs.
  const auto section = [&](int id, const wxString& caption) {
    top->Add(new CSeparator(this, id, caption), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  };
  section(IDC_FOLLOWUP_GENERAL, _("General"));
  top->Add(nameRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);
  section(IDC_FOLLOWUP_SCHEDULE, _("Schedule"));
  top->Add(scheduleRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);
  top->Add(intervalRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);
  section(IDC_FOLLOWUP_MESSAGE_LINE, _("Message"));
  top->Add(messageRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);
  top->Add(new CSeparator(this, IDC_FOLLOWUP_BOTTOM_LINE, wxString(), wxDefaultPosition, wxSize(-1, 2)), 0,
           wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(MakeDialogButtons(this, DialogHelp::kWithout), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);

  m_name->ChangeValue(ToWxString(m_item.GetName()));
  // A stored 72 hours comes back as "3" with unit 1, so the dialog opens on 3 days.
  const ShownInterval shown = ShowInterval(m_item.GetIntervalHours());
  m_interval->ChangeValue(ToWxString(shown.number));
  m_unit->SetSelection(shown.unit);

  messageButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditMessage(); });
  // The event is not skipped, so the standard wxDialog handling of OK, which would close the
  // window, does not run. That is how Confirm can keep the dialog open after a refusal.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Confirm(); }, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_FOLLOWUP_OPTIONS); });
  CentreOnParent();
  // The name is what the user came to type: what is typed at once goes there.
  m_name->SetFocus();
}

void CFollowUpOptionsDialog::EditMessage() {
  // Calling an empty std::function throws, so with the hook removed the button does nothing.
  if (!Editor()) return;
  // The editor gets a copy, so an edit that is cancelled leaves the item's message as it was. The
  // data fields are built anew for each edit from the custom field names.
  CMessageInMem copy = m_item.GetMessage();
  if (Editor()(copy, CreateCommonDataFieldsWithCustomFields(m_customFieldNames), this)) m_item.GetMessage() = copy;
}

// Reads the name and interval from the controls but the message from the item, where EditMessage
// has already put any confirmed edit. Nothing is written to the item until every check has passed.
void CFollowUpOptionsDialog::Confirm() {
  const FollowUpEntry entry{ToUtf8(m_name->GetValue()), ToUtf8(m_interval->GetValue()), m_unit->GetSelection()};
  const FollowUpVerdict verdict = CheckFollowUpOptions(entry, m_names, m_editedIndex, m_item.GetMessage());
  // A refused message has no edit control to select, so the editor is opened instead. The entry is
  // not checked again afterwards: the user has to press OK once more.
  if (verdict.field == FollowUpVerdict::kMessage) {
    AppMessageBoxId(this, verdict.messageId, Platform::MB_OK);
    EditMessage();
    return;
  }
  if (verdict.field != FollowUpVerdict::kNone) {
    AppMessageBoxId(this, verdict.messageId, Platform::MB_OK);
    // No refusal and a refused message have both been dealt with above, so anything but the name
    // here is the interval.
    wxTextCtrl* edit = verdict.field == FollowUpVerdict::kName ? m_name : m_interval;
    edit->SelectAll();
    // Selecting everything can leave a long text scrolled to its end; this brings its start back
    // into view.
    edit->ShowPosition(0);
    edit->SetFocus();
    return;
  }
  // Both values come from the verdict, not from the controls: " News " is stored as "News", and 2
  // with weeks selected as 336 hours. They are set before the dialog closes because the caller
  // takes the item back on OK.
  m_item.SetName(verdict.name);
  m_item.SetIntervalHours(verdict.hours);
  CloseDialogWith(*this, wxID_OK);
}
