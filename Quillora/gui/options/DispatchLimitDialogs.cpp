// The sending-limit dialogs, laid out with sizers; their logic works on the checker and
// the check they are given.
#include "Quillora/gui/options/DispatchLimitDialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextScanners.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// Edits sending limits through two nested modal dialogs. EditDaemonLimits runs the list dialog
// over a copy of the daemon's checker and hands the copy back only on OK. The list dialog in turn
// gives the single-limit dialog a local check and stores that in the checker only on OK. Row
// numbers of the list serve as indexes into the checker, so Add, Edit and Delete change both
// together and must keep them in step.
constexpr const char* kFallbackPeriod = "month";

// Only an exact match with the hours of a listed name counts. PeriodName is called in this code
// only after this check has succeeded.
bool IsKnownPeriod(int32_t hours) {
  for (const std::string& name : SendDaemon::PeriodNames())
    if (SendDaemon::PeriodHours(name) == hours) return true;
  return false;
}


}  // namespace

// A period of 5 hours, if no name stands for 5, shows as the bare text "5".
std::string DescribePeriod(int32_t hours) {
  return IsKnownPeriod(hours) ? SendDaemon::PeriodName(hours) : std::to_string(hours);
}

// ---- one limit ----

CDispatchCheckEditDialog::CDispatchCheckEditDialog(SendDaemon::CDispatchCheck& check, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Limit Properties"), m_check(check) {
  const int gap = FromDIP(7);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "&SMTP server address:"), 0, wxALIGN_CENTER_VERTICAL);
  m_server = new wxTextCtrl(this, IDC_LIMIT_SERVER, ToWxString(check.server), wxDefaultPosition,
                            wxSize(FromDIP(230), -1));
  grid->Add(m_server, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "&Limit for this server:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* limitRow = new wxBoxSizer(wxHORIZONTAL);
  m_limit = new wxTextCtrl(this, IDC_LIMIT_COUNT, wxString::Format("%i", check.limit), wxDefaultPosition,
                           wxSize(FromDIP(60), -1));
  limitRow->Add(m_limit, 0, wxALIGN_CENTER_VERTICAL);
  limitRow->Add(new wxStaticText(this, wxID_ANY, "message(s) &per"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  m_period = new wxChoice(this, IDC_LIMIT_PERIOD);
  // The choice holds the period names themselves, because TransferDataFromWindow turns the
  // selected text back into hours with PeriodHours. Changing the shown text would break that way
  // back.
  for (const std::string& name : SendDaemon::PeriodNames()) m_period->Append(ToWxString(name));
  limitRow->Add(m_period, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  grid->Add(limitRow);

  // Remembered here because the selection below hides that the stored period had no name;
  // OnInitDialog needs it for the warning. The check itself is still unchanged: OK then stores the
  // hours of the fallback, Cancel keeps the old number.
  m_periodUnknown = !IsKnownPeriod(check.period);
  m_period->SetStringSelection(ToWxString(m_periodUnknown ? kFallbackPeriod : SendDaemon::PeriodName(check.period)));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_DISPATCH_LIMIT); });
  Bind(wxEVT_INIT_DIALOG, &CDispatchCheckEditDialog::OnInitDialog, this);
}

// Runs when the dialog is being shown, so the warning does not come up from the constructor. Skip
// lets the toolkit's own initialisation run as well.
void CDispatchCheckEditDialog::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  if (m_periodUnknown) {
    AppMessageBox(ToUtf8(wxString::Format("Unsupported time setting. Resetting to \"%s\".", kFallbackPeriod)),
                  Platform::MB_ICONEXCLAMATION | Platform::MB_OK);
  }
}

// Writes straight into the caller's check, so the caller must keep it alive while the dialog
// exists. The toolkit closes the dialog on OK only when this returns true, which it does for
// whatever was typed.
bool CDispatchCheckEditDialog::TransferDataFromWindow() {
  m_check.server = ToUtf8(m_server->GetValue());
  m_check.limit = ReadTypedNumber(ToUtf8(m_limit->GetValue()));
  m_check.period = SendDaemon::PeriodHours(ToUtf8(m_period->GetStringSelection()));
  return true;
}

// ---- the list ----

CDispatchCheckerEditDialog::CDispatchCheckerEditDialog(SendDaemon::CDispatchChecker& checker, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Outgoing Messages Limits"), m_checker(checker) {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY,
                            "Click \"Add\" to add new limit. Use \"Edit\" and \"Delete\" to modify existing ones."),
           0, wxALL, gap);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  m_list = new wxListCtrl(this, IDC_LIMITS_LIST, wxDefaultPosition, wxSize(FromDIP(420), FromDIP(190)),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER);
  middle->Add(m_list, 1, wxEXPAND);
  auto* side = new wxBoxSizer(wxVERTICAL);
  auto* add = new wxButton(this, IDC_LIMITS_ADD, "A&dd...");
  m_delete = new wxButton(this, IDC_LIMITS_DELETE, "Dele&te");
  m_edit = new wxButton(this, IDC_LIMITS_EDIT, "&Edit...");
  for (wxButton* button : {add, m_delete, m_edit}) side->Add(button, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  middle->Add(side, 0, wxLEFT, gap);
  top->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);

  // Measured after SetSizerAndFit, when the list has its laid-out width. A client width of 420
  // gives three columns of 140. The columns must exist before ShowRow fills their cells.
  const int third = m_list->GetClientSize().GetWidth() / 3;
  m_list->AppendColumn("SMTP Server", wxLIST_FORMAT_LEFT, third);
  m_list->AppendColumn("Messages", wxLIST_FORMAT_LEFT, third);
  m_list->AppendColumn("Period", wxLIST_FORMAT_LEFT, third);
  for (int index = 0; index < m_checker.GetCount(); ++index) ShowRow(index, m_checker.GetAt(index), true);
  // The first row gets the focus but is not selected here, so the keyboard starts in the list
  // while UpdateButtons still goes by the selection alone.
  if (m_list->GetItemCount() > 0) {
    m_list->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_list->SetFocus();
  }
  UpdateButtons();

  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); });
  m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); });
  m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Edit(); });
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { Edit(); });
  m_list->Bind(wxEVT_LIST_KEY_DOWN, &CDispatchCheckerEditDialog::OnKeyDown, this);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_DISPATCH_LIMITS); });
}

// With insert, an empty row is made first, since SetItem can only fill cells of a row that exists.
// Without it the three cells of an existing row are overwritten.
void CDispatchCheckerEditDialog::ShowRow(long row, const SendDaemon::CDispatchCheck& check, bool insert) {
  if (insert) m_list->InsertItem(row, wxString());
  m_list->SetItem(row, 0, ToWxString(check.server));
  m_list->SetItem(row, 1, wxString::Format("%i", check.limit));
  m_list->SetItem(row, 2, ToWxString(DescribePeriod(check.period)));
}

long CDispatchCheckerEditDialog::SelectedRow() const {
  if (m_list->GetSelectedItemCount() != 1) return -1;
  return m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Edit and Delete need exactly one selected row. It runs on both selection events, and directly
// where the rows change without relying on an event.
void CDispatchCheckerEditDialog::UpdateButtons() {
  const bool one = SelectedRow() >= 0;
  m_edit->Enable(one);
  m_delete->Enable(one);
}

// The handled keys go no further, while the others are skipped so that the list still does its own
// navigation. Delete and Edit check the selection themselves, so these keys do nothing when no row
// is selected.
void CDispatchCheckerEditDialog::OnKeyDown(wxListEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_BACK:
    case WXK_DELETE: Delete(); break;
    case WXK_SPACE: Edit(); break;
    default: event.Skip();
  }
}

// The check is local, so Cancel leaves neither an entry nor a row. The new row goes to the end:
// with 3 rows present it gets index 3.
void CDispatchCheckerEditDialog::Add() {
  SendDaemon::CDispatchCheck check;  // no server, limit 0, one hour
  CDispatchCheckEditDialog dialog(check, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_checker.Add(check);
  ShowRow(m_list->GetItemCount(), check, true);
}

// Also reached by double click and the space key, which bypass the button's enabled state, hence
// the test of the row. The dialog edits a copy that replaces the entry only on OK.
void CDispatchCheckerEditDialog::Edit() {
  const long row = SelectedRow();
  if (row < 0) return;
  SendDaemon::CDispatchCheck check = m_checker.GetAt(static_cast<int>(row));
  CDispatchCheckEditDialog dialog(check, this);
  if (dialog.ShowModal() != wxID_OK) return;
  m_checker.SetAt(static_cast<int>(row), check);
  ShowRow(row, check, false);
}

// Removes the entry and its row without asking. The row index is taken once, before either
// removal, and the buttons are updated directly because the selected row is gone.
void CDispatchCheckerEditDialog::Delete() {
  const long row = SelectedRow();
  if (row < 0) return;
  m_checker.RemoveAt(static_cast<int>(row));
  m_list->DeleteItem(row);
  UpdateButtons();
}

bool EditDaemonLimits(wxWindow* parent, SendDaemon::CSendDaemon& daemon) {
  SendDaemon::CDispatchChecker copy;
  daemon.GetDispatchChecker(copy);
  CDispatchCheckerEditDialog dialog(copy, parent);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The list dialog has already ended when the daemon takes the limits, so a failure is reported
  // over the parent window.
  if (daemon.SetDispatchChecker(copy)) return true;
  (void)AppMessageBox(parent, GetLastErrorText(), Platform::MB_OK | Platform::MB_ICONEXCLAMATION);
  return false;
}
