// The prospect dialog; see ListMemberDialog.h.
#include "Quillora/gui/prospects/ListMemberDialog.h"

#include <boost/format.hpp>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/MessageBox.h"
#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/followup/FollowUpSeries.h"
#include "Quillora/engine/followup/FollowUpStrings.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ByteLimit.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/prospects/FollowUpChoice.h"
#include "Quillora/gui/prospects/MemberCustomFieldsDialogs.h"
#include "Quillora/gui/prospects/MemberCustomFieldsPresenter.h"
#include "Quillora/gui/prospects/NameDetailsDialog.h"
#include "Quillora/gui/prospects/ProspectFields.h"
#include "Quillora/gui/setup/StringListDialog.h"
#include "Quillora/store/FollowUps.h"

namespace {

// A section heading: its icon, then the caption with a rule after it.
wxSizer* SectionHeading(wxWindow* parent, int iconId, const wxArtID& art, int lineId, const wxString& caption) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(parent, iconId, wxArtProvider::GetBitmap(art, wxART_OTHER, parent->FromDIP(wxSize(24, 24)))),
           0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, parent->FromDIP(6));
  row->Add(new CSeparator(parent, lineId, caption), 1, wxALIGN_CENTRE_VERTICAL);
  return row;
}

// A value label of the follow-up part: its text changes while the dialog is open, so it
// keeps its width and cuts a long text with an ellipsis rather than growing.
wxStaticText* ValueLabel(wxWindow* parent, int id) {
  return new wxStaticText(parent, id, wxString(), wxDefaultPosition, wxDefaultSize,
                          wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
}

}  // namespace

CListMemberDialog::CListMemberDialog(const CMember& prospect, const CMembers& prospects,
                                     const CMemberCustomFields& fieldNames, std::vector<int>& excluded,
                                     const CMailingList& list, wxWindow* parent)
    : wxDialog(parent, IDD_LIST_MEMBER, "Prospect Properties"),
      m_prospects(prospects),
      m_row(prospect),
      m_fieldNames(fieldNames),
      m_list(list),
      m_excluded(excluded),
      m_followUps(m_list.GetFollowUps()) {
  const int gap = FromDIP(7);
  const int indent = FromDIP(12);
  auto* top = new wxBoxSizer(wxVERTICAL);

  // Personal details.
  top->Add(SectionHeading(this, IDC_MEMBER_PERSONAL_ICON, wxART_EDIT, IDC_MEMBER_PERSONAL_LINE, "Personal details"), 0,
           wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  grid->AddGrowableRow(2);
  m_email = new wxTextCtrl(this, IDC_MEMBER_EMAIL, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1));
  HoldBoxToBytes(*m_email, static_cast<size_t>(CMember::GetMaxEmailLength()));
  grid->Add(new wxStaticText(this, wxID_ANY, "Email &address:"), 0, wxALIGN_CENTRE_VERTICAL);
  grid->Add(m_email, 1, wxEXPAND);
  auto* details = new wxButton(this, IDC_MEMBER_NAME_DETAILS, "&Full name...");
  m_fullName = new wxTextCtrl(this, IDC_MEMBER_FULL_NAME);
  grid->Add(details, 0, wxALIGN_CENTRE_VERTICAL);
  grid->Add(m_fullName, 1, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
  m_notes = new wxTextCtrl(this, IDC_MEMBER_NOTES, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(72)),
                           wxTE_MULTILINE);
  // GTK's multi-line box has no limit of its own: the column's is kept here.
  HoldBoxToBytes(*m_notes, static_cast<size_t>(CMember::GetMaxNotesLength()));
  grid->Add(new wxStaticText(this, wxID_ANY, "N&otes:"), 0, wxTOP, FromDIP(3));
  grid->Add(m_notes, 1, wxEXPAND);
  grid->AddSpacer(0);
  m_active = new wxCheckBox(this, IDC_MEMBER_ACTIVE, "Acti&ve");
  grid->Add(m_active);
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);

  // The custom-field editor has no way in from the windows: its button and the hint stay
  // hidden (OnEditFields is what the button would run).
  auto* fieldsRow = new wxBoxSizer(wxHORIZONTAL);
  auto* fieldsHint = new wxStaticText(this, IDC_MEMBER_FIELDS_HINT, "Additional information about this prospect:");
  auto* editFields = new wxButton(this, IDC_MEMBER_EDIT_FIELDS, "&Edit Fields...");
  fieldsRow->Add(fieldsHint, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
  fieldsRow->Add(editFields, 0, wxALIGN_CENTRE_VERTICAL);
  top->Add(fieldsRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);
  top->Hide(fieldsRow);

  // Following up (sequential autoresponders only).
  auto* followUp = new wxBoxSizer(wxVERTICAL);
  followUp->Add(SectionHeading(this, IDC_MEMBER_FOLLOWUP_ICON, wxART_GO_FORWARD, IDC_MEMBER_FOLLOWUP_LINE,
                               "Following up"),
                0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  auto* times = new wxFlexGridSizer(2, gap, gap);
  times->AddGrowableCol(1);
  auto* previousLabel = new wxStaticText(this, wxID_ANY, "Previous follow-up:");
  m_previousFollowUp = ValueLabel(this, IDC_MEMBER_PREVIOUS_FOLLOWUP);
  times->Add(previousLabel, 0, wxALIGN_CENTRE_VERTICAL);
  times->Add(m_previousFollowUp, 1, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
  previousLabel->Hide();
  m_previousFollowUp->Hide();
  m_lastContact = ValueLabel(this, IDC_MEMBER_LAST_CONTACT);
  times->Add(new wxStaticText(this, wxID_ANY, "Last contact time:"), 0, wxALIGN_CENTRE_VERTICAL);
  times->Add(m_lastContact, 1, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
  auto* next = new wxButton(this, IDC_MEMBER_NEXT_FOLLOWUP, "&Next follow-up...");
  m_nextFollowUp = ValueLabel(this, IDC_MEMBER_NEXT_FOLLOWUP_NAME);
  times->Add(next, 0, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
  times->Add(m_nextFollowUp, 1, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
  auto* stop = new wxButton(this, IDC_MEMBER_STOP, "S&top");
  times->Add(stop, 0, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
  times->Add(new wxStaticText(this, wxID_ANY, "Do not send any more follow-up messages to this prospect."), 1,
             wxALIGN_CENTRE_VERTICAL);
  followUp->Add(times, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);
  top->Add(followUp, 0, wxEXPAND | wxTOP, gap);

  top->Add(new CSeparator(this, IDC_MEMBER_BOTTOM_LINE, wxString(), wxDefaultPosition, wxSize(-1, 2)), 0,
           wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  m_ok = static_cast<wxButton*>(FindWindow(wxID_OK));

  SetSizerAndFit(top);
  // A simple autoresponder sends no follow-ups: its prospects' dialog leaves that part
  // out and is shorter by it (as wide as with it); the buttons keep their place at the foot.
  if (m_list.IsSimple()) {
    top->Hide(followUp);
    const wxSize client(GetClientSize().x, top->GetMinSize().y);
    SetMinSize(wxDefaultSize);
    SetClientSize(client);
    SetMinClientSize(client);
    Layout();
  }

  m_active->SetValue(!m_row.IsInactive());
  const ProspectFields fields = ReadProspectFields(m_row);
  m_email->ChangeValue(ToWxString(fields.email));
  m_notes->ChangeValue(ToWxString(fields.notes));
  m_first = fields.first;
  m_middle = fields.middle;
  m_last = fields.last;
  UpdateFollowUpTexts();
  UpdateFullName();

  // The box of a new prospect holds the prompt "Enter an email here": coming to the box
  // selects its whole text so that typing replaces it, whether the toolkit reports the
  // focus (by Tab or click) or only the click (a display without a window manager gives
  // the dialog no focus of its own). Clicks once the user is in the box place the caret.
  // The selection is made after the toolkit's own handling of the click, which puts the
  // caret where the click landed. The box has the focus from the opening on (and gets it
  // back whenever its window does), so a click into the untouched prompt selects it whole
  // whatever came before: nobody means to edit the prompt itself. Keys typed at once may
  // reach the box before that deferred selection: it is then left out, or it would take
  // the first character typed for the prompt and the next key would replace it.
  const auto enter = [this] {
    m_inEmail = true;
    CallAfter([this, text = m_email->GetValue()] {
      if (m_email->GetValue() == text) m_email->SelectAll();
    });
  };
  m_email->Bind(wxEVT_SET_FOCUS, [enter](wxFocusEvent& event) {
    event.Skip();
    enter();
  });
  m_email->Bind(wxEVT_LEFT_DOWN, [this, enter](wxMouseEvent& event) {
    event.Skip();
    if (!m_inEmail || m_email->GetValue() == kNewMemberEmail) enter();
  });
  m_email->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    m_inEmail = false;
  });
  m_fullName->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFullNameChange(); });
  details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFullNameDetails(); });
  stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStopFollowUps(); });
  next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNextFollowUp(); });
  editFields->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditFields(); });
  m_notes->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    OnNotesKillFocus();
    event.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); }, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_LIST_MEMBER); });
  CentreOnParent();
  // What the user types at once goes into the address box (over a new prospect's prompt),
  // not to the first control that happens to take the focus.
  m_email->SetFocus();
}

CListMemberDialog::~CListMemberDialog() = default;

void CListMemberDialog::UpdateFullName() {
  // ChangeValue raises no change event: the parts stay as they are.
  m_fullName->ChangeValue(ToWxString(JoinFullName(m_first, m_middle, m_last)));
}

void CListMemberDialog::OnFullNameChange() {
  SplitFullName(ToUtf8(m_fullName->GetValue()), m_first, m_middle, m_last);
}

void CListMemberDialog::OnFullNameDetails() {
  CNameDetailsDialog details(this, m_first, m_middle, m_last);
  if (details.ShowModal() != wxID_OK) return;
  m_first = details.first;
  m_middle = details.middle;
  m_last = details.last;
  UpdateFullName();
}

void CListMemberDialog::UpdateFollowUpTexts() {
  m_previousFollowUp->SetLabelText(ToWxString(GetMemberLastFollowUpName(*m_followUps, m_row)));
  m_nextFollowUp->SetLabelText(ToWxString(GetMemberNextFollowUpName(*m_followUps, m_row)));
  m_lastContact->SetLabelText(ToWxString(FormatLastContactTime(m_row.GetLastFollowUpTime())));
}

void CListMemberDialog::OnStopFollowUps() {
  m_row.SetLastFollowUpId(Platform::LoadResourceString(IDS_FOLLOWUP_STOP));
  UpdateFollowUpTexts();
}

void CListMemberDialog::OnNextFollowUp() {
  const CFollowUpSeries series(*m_followUps);
  const FollowUpChoices choices = ListFollowUpChoices(series);
  const int preselect = choices.IndexOf(series.GetNextPosition(m_row.GetLastFollowUpId()));
  int chosen = -1;
  if (!ChooseStringFromList(this, "Next Follow-Up Message", choices.names, false, preselect, chosen)) return;
  m_row.SetLastFollowUpId(LastFollowUpIdForChoice(choices, static_cast<size_t>(chosen), series));
  UpdateFollowUpTexts();
}

void CListMemberDialog::OnEditFields() {
  CMemberCustomFieldsPresenter presenter;
  if (!presenter.Load(m_row, m_fieldNames)) {
    AppMessageBox(this, InternalErrorTextHere(), Platform::MB_OK);
    return;
  }
  CMemberCustomFieldsDialog fields(presenter, this);
  fields.ShowModal();
}

void CListMemberDialog::OnNotesKillFocus() {
  // The notes take Return themselves; elsewhere Return means OK again.
  m_ok->SetDefault();
}

void CListMemberDialog::RefuseEmail() {
  m_email->SelectAll();
  m_email->ShowPosition(0);
  m_email->SetFocus();
}

bool CListMemberDialog::AcceptShortenedName(const ProspectFields& fields) {
  const std::vector<ShortenedNamePart> parts = FindShortenedNameParts(fields);
  if (parts.empty()) return true;
  if (AppMessageBox(this, ShortenedNameQuestion(parts), Platform::MB_YESNO | Platform::MB_ICONQUESTION) ==
      Platform::IDYES)
    return true;
  m_fullName->SetFocus();
  m_fullName->SetInsertionPointEnd();
  return false;
}

bool CListMemberDialog::Ok() {
  // A change of the notes that the box has not checked yet.
  CutBoxToBytes(*m_notes, static_cast<size_t>(CMember::GetMaxNotesLength()));
  ProspectFields fields{ToUtf8(m_email->GetValue()), m_first, m_middle, m_last, ToUtf8(m_notes->GetValue()),
                        m_active->GetValue()};
  // The address is checked before the user is asked about the name, which only a stored
  // prospect keeps.
  ProspectStoreResult result = CheckProspectEmail(fields.email);
  if (result == ProspectStoreResult::kStored) {
    if (!AcceptShortenedName(fields)) return false;
    result = StoreProspectFields(m_row, m_prospects, m_excluded, std::move(fields));
  }
  switch (result) {
    case ProspectStoreResult::kStored:
      CloseDialogWith(*this, wxID_OK);
      return true;
    case ProspectStoreResult::kEmptyEmail:
      AppMessageBoxId(this, IDS_ENTER_EMAIL_ADDRESS, Platform::MB_OK);
      RefuseEmail();
      return false;
    case ProspectStoreResult::kEmailTooLong:
      AppMessageBox(this, kEmailTooLongText, Platform::MB_OK);
      RefuseEmail();
      return false;
    case ProspectStoreResult::kEmailNotValid:
      AppMessageBox(this, (boost::format(kEmailNotValidFormat) % TrimText(ToUtf8(m_email->GetValue()))).str(),
                    Platform::MB_OK);
      RefuseEmail();
      return false;
    case ProspectStoreResult::kDuplicate:
      AppMessageBoxId(this, IDS_EMAIL_ALREADY_EXISTS, Platform::MB_OK);
      return false;
  }
  return false;
}
