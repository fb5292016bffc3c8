// The maintenance dialog of the options.
#include "Quillora/gui/options/MaintenanceDialog.h"

#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/DesktopOpen.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextScanners.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"

CMaintenanceDialog::CMaintenanceDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Maintenance") {
  const int gap = FromDIP(7);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "&Debugging level:"), 0, wxALIGN_CENTER_VERTICAL);
  m_level = new wxTextCtrl(this, IDC_MAINTENANCE_DEBUG_LEVEL,
                           wxString::Format("%i", ReadIntSettingByKey(kDebugModeSetting)), wxDefaultPosition,
                           wxSize(FromDIP(60), -1));
  row->Add(m_level, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);

  // The link's address is only for show: a click opens the folder itself, never a URL
  // built from it.
  m_folderLink = new wxHyperlinkCtrl(this, IDC_MAINTENANCE_OPEN_FOLDER, "Open the data folder", "file:///");
  m_folderLink->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent&) {
    try {
      Platform::OpenWithDesktop(GetAppDataFolder());
    } catch (const CException&) {
      // no data folder: nothing to open, and nothing is reported
    }
  });

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 0, wxALL, gap);
  top->Add(m_folderLink, 0, wxLEFT | wxRIGHT, gap);
  top->Add(MakeDialogButtons(this, DialogHelp::kWithout), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_MAINTENANCE); });
}

bool CMaintenanceDialog::TransferDataFromWindow() {
  WriteIntSettingByKey(ReadTypedNumber(ToUtf8(m_level->GetValue())), kDebugModeSetting);
  return true;
}
