// The wizard's schedule page; see SetupStepOne.h.
#include "Quillora/gui/setup/SetupStepOne.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/setup/ConnectionPage.h"
#include "Quillora/gui/setup/ScheduleSettings.h"
#include "Quillora/gui/setup/SetupStrings.h"
#include "Quillora/gui/setup/SetupWizard.h"

// Shows the stored schedule values and lets the user go on only when the edited ones pass the
// check. CreateControls has to run before OnInitPage, which fills the controls it made.
// CheckAndSave, shared by Next and Finish, gathers the edits into a ScheduleValues, has it checked
// and then writes it. The dial-up box is not part of those values: a click on it changes the
// sheet's pages at once.
CSetupStepOne::CSetupStepOne(CConnectionProp* dialUpPage)
    : CPropertyPage(ToWxString(LoadResourceString(IDS_SETUP_CAPTION)), DialogHelpId(IDD_SETUP_STEP_ONE)),
      m_dialUpPage(dialUpPage) {}

void CSetupStepOne::CreateControls() {
  const int gap = FromDIP(6);
  const int indent = FromDIP(18);
  const int wrap = FromDIP(400);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* intro = new wxStaticText(this, wxID_ANY,
                                 "Please answer a couple of questions to set up the application. Once you have "
                                 "completed the setup, this window will not show up again. ");
  intro->Wrap(wrap);
  top->Add(intro, 0, wxALL, gap);

  // Puts an icon beside wrapped text. The label wraps at 400 - 40 = 360, so with the icon and the
  // gap (24 + 6 = 30) the row stays within the width of the intro text.
  const auto iconRow = [&](const wxArtID& art, const char* text) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_OTHER, FromDIP(wxSize(24, 24)))),
             0, wxRIGHT, gap);
    auto* label = new wxStaticText(this, wxID_ANY, text);
    label->Wrap(wrap - FromDIP(40));
    row->Add(label, 1, wxALIGN_CENTER_VERTICAL);
    return row;
  };

  top->Add(new CSeparator(this, 1155, "Schedule"), 0, wxEXPAND | wxALL, gap);
  top->Add(iconRow(wxART_REDO, "Control how often Quillora checks for new messages"), 0, wxLEFT | wxRIGHT, indent);
  auto* periodRow = new wxBoxSizer(wxHORIZONTAL);
  periodRow->Add(new wxStaticText(this, wxID_ANY, "Check for new messages every"), 0, wxALIGN_CENTER_VERTICAL);
  m_period = new wxTextCtrl(this, IDC_SETUP_PERIOD, wxString(), wxDefaultPosition, wxSize(FromDIP(60), -1));
  periodRow->Add(m_period, 0, wxLEFT | wxRIGHT, gap);
  periodRow->Add(new wxStaticText(this, wxID_ANY, "minute(s)"), 0, wxALIGN_CENTER_VERTICAL);
  top->Add(periodRow, 0, wxLEFT | wxRIGHT | wxTOP, indent);

  top->Add(new CSeparator(this, 1156, "Additional options"), 0, wxEXPAND | wxALL, gap);
  auto* substituteRow = new wxBoxSizer(wxHORIZONTAL);
  substituteRow->Add(new wxStaticText(this, wxID_ANY, "Substitute text for empty name field:"), 0,
                     wxALIGN_CENTER_VERTICAL);
  m_substitute = new wxTextCtrl(this, IDC_SETUP_SUBSTITUTE, wxString(), wxDefaultPosition, wxSize(FromDIP(140), -1));
  substituteRow->Add(m_substitute, 1, wxLEFT, gap);
  top->Add(substituteRow, 0, wxEXPAND | wxLEFT | wxRIGHT, indent);
  m_dialUp = new wxCheckBox(this, IDC_SETUP_DIAL_UP, "Let me choose a dial-up connection ");
  top->Add(m_dialUp, 0, wxLEFT | wxRIGHT | wxTOP, indent);
  top->AddSpacer(gap * 2);
  top->Add(iconRow(wxART_INFORMATION,
                   "If you want to run this setup at a later time, click on the 'Options' toolbar button of the main "
                   "window, go to 'Other' tab and click 'Reconfigure'."),
           0, wxALL, gap);
  SetSizer(top);
  // OnDialUpBox reads the state from the box itself, so it needs nothing from the event and can
  // also be called directly.
  m_dialUp->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDialUpBox(); });
}

void CSetupStepOne::OnInitPage() {
  const ScheduleValues values = ReadScheduleValues();
  // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not pass for
  // typing by the user.
  m_period->ChangeValue(ToWxString(values.periodText));
  m_substitute->ChangeValue(ToWxString(values.substitute));
  // A disabled box takes no clicks, so the user cannot bring in the dial-up page.
  if (!IsDialUpInstalled()) m_dialUp->Disable();
}

bool CSetupStepOne::OnSetActive() {
  // The buttons belong to the sheet and their flags depend on where the page stands, so they are
  // set again when this page becomes active.
  SetWizardButtonsFor(this);
  return true;
}

void CSetupStepOne::OnDialUpBox() {
  CPropertySheet* sheet = GetSheet();
  if (sheet == nullptr || m_dialUpPage == nullptr) return;
  // Out first, then in at the end: the page never appears twice, wherever it was.
  (void)sheet->RemovePage(m_dialUpPage);
  if (m_dialUp->GetValue()) sheet->AddPage(m_dialUpPage);
  // The page count may have changed, and the flags follow from it: as the only page this one gets
  // Finish, with another page after it Next.
  SetWizardButtonsFor(this);
}

bool CSetupStepOne::CheckAndSave() {
  // Both fields are read once, so the values that pass the check are the ones that are saved.
  const ScheduleValues values{ToUtf8(m_period->GetValue()), ToUtf8(m_substitute->GetValue())};
  if (const auto problem = CheckScheduleValues(values)) {
    (void)AppMessageBox(problem->message, Platform::MB_OK);
    // The check stops at the first problem, period before substitute: with both fields bad the
    // user is sent to the period, and hears about the substitute on the next try.
    wxTextCtrl* edit = problem->field == ScheduleField::kPeriod ? m_period : m_substitute;
    edit->SetFocus();
    edit->SelectAll();
    edit->ShowPosition(edit->GetLastPosition());
    return false;
  }
  SaveScheduleValues(values);
  return true;
}

// The value -1 keeps the wizard on this page, while kDefaultPage lets the sheet go on to the page
// that follows.
int CSetupStepOne::OnWizardNext() { return CheckAndSave() ? kDefaultPage : -1; }

bool CSetupStepOne::OnWizardFinish() { return CheckAndSave(); }
