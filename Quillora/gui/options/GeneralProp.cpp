// The options' Other page; see GeneralProp.h.
#include "Quillora/gui/options/GeneralProp.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "Platform/DesktopOpen.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/options/MaintenanceDialog.h"
#include "Quillora/gui/options/OptionsDialog.h"
#include "Quillora/gui/options/OptionsGroup.h"
#include "Quillora/gui/options/ServiceProp.h"
#include "Quillora/gui/shell/MainWindowCommands.h"

// Builds the options page, fills it from the stored settings and writes them back. The values
// travel as one OtherValues: from ReadOtherValues into ShowValues when loading, and from
// ReadControls to CheckOtherValues in OnKillActive and to SaveOtherValues in OnOK. CreateControls
// must run before anything that looks up a control; m_created records this for LoadSettings. The
// logging controls depend on two checkboxes, and UpdateEnables applies that after loading and
// after each click on either of them.
CGeneralProp::CGeneralProp() : CPropertyPage("Other", DialogHelpId(IDD_OPTIONS_OTHER)) {}

void CGeneralProp::CreateControls() {
  const int gap = FromDIP(6);
  const int indent = FromDIP(18);
  auto* top = new wxBoxSizer(wxVERTICAL);

  // These helpers capture local variables by reference, so they may be used only while this
  // function runs. The event handlers bound further down outlive it and capture the page pointer
  // instead.
  const auto group = [&](int id, const char* caption, const wxArtID& art) {
    return AddOptionsGroup(this, top, id, caption, art, 1178);
  };
  const auto box = [&](wxSizer* rows, int id, const char* text, int leftIndent = 0) {
    rows->Add(new wxCheckBox(this, id, text), 0, wxLEFT | wxTOP, leftIndent + gap / 2);
  };
  // A line of explanation with its button at the right.
  const auto action = [&](wxSizer* rows, const char* text, int id, const char* button) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, text), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    row->Add(new wxButton(this, id, button), 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(row, 0, wxEXPAND | wxTOP, gap / 2);
  };

  wxSizer* general = group(1135, "General", wxART_EXECUTABLE_FILE);
  box(general, IDC_OTHER_START_WITH_SYSTEM, "St&art Quillora when system starts");
  box(general, IDC_OTHER_LIVE_UPDATE, "Check on the Internet for product updates");
  box(general, IDC_OTHER_SHOW_SPLASH, "Show s&plash screen when the application starts");
  box(general, IDC_OTHER_SAVE_LAYOUT, "Save window position and &layout");

  wxSizer* events = group(1136, "Events", wxART_REPORT_VIEW);
  box(events, IDC_OTHER_ENABLE_LOGGING, "E&nable event logging");
  auto* limitRow = new wxBoxSizer(wxHORIZONTAL);
  limitRow->Add(new wxCheckBox(this, IDC_OTHER_LIMIT_LOG, "L&imit log size to"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                gap);
  // Kept as a member, like the unit label, because it is no checkbox and Box cannot fetch it.
  m_maxLogSize = new wxTextCtrl(this, IDC_OTHER_MAX_LOG_SIZE, wxString(), wxDefaultPosition, wxSize(FromDIP(60), -1));
  limitRow->Add(m_maxLogSize, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  m_kb = new wxStaticText(this, IDC_OTHER_KB, "kb");
  limitRow->Add(m_kb, 0, wxALIGN_CENTER_VERTICAL);
  events->Add(limitRow, 0, wxLEFT | wxTOP, indent + gap / 2);
  box(events, IDC_OTHER_ERRORS_ONLY, "&Log errors only ", indent);
  auto* viewRow = new wxBoxSizer(wxHORIZONTAL);
  viewRow->AddStretchSpacer();
  viewRow->Add(new wxButton(this, IDC_OTHER_VIEW_LOG, "&View Log..."));
  events->Add(viewRow, 0, wxEXPAND | wxTOP, gap / 2);

  wxSizer* configuration = group(1176, "Configuration", wxART_LIST_VIEW);
  action(configuration, "Reconfigure the application.", IDC_OTHER_RECONFIGURE, "R&econfigure...");
  action(configuration, "Edit the configuration file.", IDC_OTHER_EDIT_SETTINGS, "E&dit...");
  action(configuration, "Maintenance and debugging options.", IDC_OTHER_MAINTENANCE, "&Maintenance...");
  top->AddSpacer(gap);
  SetSizer(top);

  // Only these two boxes decide what else is enabled. Command events travel up from a control to
  // its parent, so binding on the page with the control's id is enough.
  for (int id : {IDC_OTHER_ENABLE_LOGGING, IDC_OTHER_LIMIT_LOG}) {
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnables(); }, id);
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ViewLog(); }, IDC_OTHER_VIEW_LOG);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reconfigure(); }, IDC_OTHER_RECONFIGURE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSettingsFile(); }, IDC_OTHER_EDIT_SETTINGS);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Maintenance(); }, IDC_OTHER_MAINTENANCE);
  // Set last, so that LoadSettings touches the controls only when all of them exist.
  m_created = true;
}

// Searches the page's children by id on each call. The cast is unchecked, so the id must be that
// of a checkbox made in CreateControls; before that, FindWindow returns null.
wxCheckBox* CGeneralProp::Box(int id) const { return static_cast<wxCheckBox*>(FindWindow(id)); }

void CGeneralProp::OnInitPage() { LoadSettings(); }

// May be called before the controls exist and then does nothing.
void CGeneralProp::LoadSettings() {
  if (m_created) ShowValues(ReadOtherValues());
}

// SetValue on a checkbox and ChangeValue on the text send no events, so the bound handlers do not
// run. The enabled states must therefore be brought up to date explicitly at the end.
void CGeneralProp::ShowValues(const OtherValues& values) {
  Box(IDC_OTHER_START_WITH_SYSTEM)->SetValue(values.startWithSystem);
  Box(IDC_OTHER_LIVE_UPDATE)->SetValue(values.liveUpdate);
  Box(IDC_OTHER_SHOW_SPLASH)->SetValue(values.showSplash);
  Box(IDC_OTHER_SAVE_LAYOUT)->SetValue(values.saveLayout);
  Box(IDC_OTHER_ENABLE_LOGGING)->SetValue(values.enableLogging);
  Box(IDC_OTHER_LIMIT_LOG)->SetValue(values.limitLogSize);
  m_maxLogSize->ChangeValue(ToWxString(values.maxLogSize));
  Box(IDC_OTHER_ERRORS_ONLY)->SetValue(values.logErrorsOnly);
  UpdateEnables();
}

// Disabled controls are read as well, so switching logging off does not lose the limit, the size
// or the errors-only choice. The size stays as typed text, which lets CheckOtherValues judge the
// input itself.
OtherValues CGeneralProp::ReadControls() const {
  OtherValues values;
  values.startWithSystem = Box(IDC_OTHER_START_WITH_SYSTEM)->GetValue();
  values.liveUpdate = Box(IDC_OTHER_LIVE_UPDATE)->GetValue();
  values.showSplash = Box(IDC_OTHER_SHOW_SPLASH)->GetValue();
  values.saveLayout = Box(IDC_OTHER_SAVE_LAYOUT)->GetValue();
  values.enableLogging = Box(IDC_OTHER_ENABLE_LOGGING)->GetValue();
  values.limitLogSize = Box(IDC_OTHER_LIMIT_LOG)->GetValue();
  values.maxLogSize = ToUtf8(m_maxLogSize->GetValue());
  values.logErrorsOnly = Box(IDC_OTHER_ERRORS_ONLY)->GetValue();
  return values;
}

// OtherEnablesFor makes the decision from the two ticks. The errors-only box shares the state of
// the limit box, and the unit label follows the size field. Disabling leaves the values in place.
void CGeneralProp::UpdateEnables() {
  const OtherEnables enables =
      OtherEnablesFor(Box(IDC_OTHER_ENABLE_LOGGING)->GetValue(), Box(IDC_OTHER_LIMIT_LOG)->GetValue());
  Box(IDC_OTHER_LIMIT_LOG)->Enable(enables.limitBox);
  Box(IDC_OTHER_ERRORS_ONLY)->Enable(enables.limitBox);
  m_maxLogSize->Enable(enables.sizeEdit);
  m_kb->Enable(enables.sizeEdit);
}

// An empty result from the check means there is no problem. Otherwise the problem is shown first,
// and false tells the caller that the page should not be left.
bool CGeneralProp::OnKillActive() {
  if (const auto problem = CheckOtherValues(ReadControls())) {
    ShowOptionsProblem(this, *problem);
    return false;
  }
  return true;
}

// Reads the controls afresh instead of reusing what OnKillActive read; the check is made there,
// not here.
void CGeneralProp::OnOK() { SaveOtherValues(ReadControls()); }

void CGeneralProp::ViewLog() { ShowEventViewer(); }

void CGeneralProp::Reconfigure() {
  // The cast gives null when there is no sheet or it is of another type, and the button then does
  // nothing.
  if (auto* sheet = dynamic_cast<COptionsDialog*>(GetSheet())) sheet->Reconfigure();
}

void CGeneralProp::EditSettingsFile() {
  // The desktop's editor for the file; whether one started is not reported.
  try {
    (void)Platform::OpenWithDesktop(GetSettingsFilePath());
  } catch (const CException&) {
    // no data folder, so no settings file to open
  }
}

void CGeneralProp::Maintenance() {
  // The sheet is preferred as parent, so that the dialog belongs to the whole options window;
  // without a sheet the page itself serves. The cast gives both branches of the conditional a
  // common type.
  CMaintenanceDialog dialog(GetSheet() != nullptr ? static_cast<wxWindow*>(GetSheet()) : this);
  (void)dialog.ShowModal();
}
