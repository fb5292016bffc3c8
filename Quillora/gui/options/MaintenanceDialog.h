// CMaintenanceDialog: the event log's debugging level (Execution/DebugMode: 0 none, 1 debug
// lines, 2 also the finer ones) and a link that opens the data folder in the desktop's
// file manager. OK stores the level as typed (read up to its first non-digit, no digits
// is 0); Cancel stores nothing. A folder that cannot be opened is not reported.
#pragma once

#include <wx/dialog.h>

#include "Quillora/Shared/Utility/Settings.h"

class wxHyperlinkCtrl;
class wxTextCtrl;

inline constexpr int IDD_MAINTENANCE = 383;
inline constexpr int IDC_MAINTENANCE_DEBUG_LEVEL = 1014;
inline constexpr int IDC_MAINTENANCE_OPEN_FOLDER = 1283;
inline constexpr CSettingKey kDebugModeSetting{"Execution", "DebugMode", "", 0};

class CMaintenanceDialog : public wxDialog {
 public:
  explicit CMaintenanceDialog(wxWindow* parent);

  bool TransferDataFromWindow() override;

  wxTextCtrl* GetLevelEdit() const { return m_level; }
  wxHyperlinkCtrl* GetFolderLink() const { return m_folderLink; }

 private:
  wxTextCtrl* m_level;
  wxHyperlinkCtrl* m_folderLink;
};
