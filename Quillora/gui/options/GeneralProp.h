// CGeneralProp: the options' "Other" page: start with the user's session, the update
// check, the splash screen, saving the layout, event logging and its size limit, and the
// buttons that show the event viewer, run the set-up again, open the settings file in the
// desktop's editor and open the maintenance dialog.
//
// The values are checked when the page is left or the sheet confirmed and written on OK;
// the autostart entry only changes when the box and the entry disagree. Opening the
// settings file hands its path to the desktop's opener as one argument; a failure is not
// reported.
#pragma once

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/PropertySheet.h"
#include "Quillora/gui/options/OptionsSettings.h"

inline constexpr int IDD_OPTIONS_OTHER = 169;
inline constexpr int IDC_OTHER_VIEW_LOG = 1010;
inline constexpr int IDC_OTHER_ENABLE_LOGGING = 1011;
inline constexpr int IDC_OTHER_SAVE_LAYOUT = 1012;
inline constexpr int IDC_OTHER_ERRORS_ONLY = 1013;
inline constexpr int IDC_OTHER_LIVE_UPDATE = 1015;
inline constexpr int IDC_OTHER_START_WITH_SYSTEM = 1016;
inline constexpr int IDC_OTHER_SHOW_SPLASH = 1017;
inline constexpr int IDC_OTHER_LIMIT_LOG = 1019;
inline constexpr int IDC_OTHER_KB = 1110;
inline constexpr int IDC_OTHER_RECONFIGURE = 1168;
inline constexpr int IDC_OTHER_EDIT_SETTINGS = 1169;
inline constexpr int IDC_OTHER_MAINTENANCE = 1088;

class CGeneralProp : public CPropertyPage {
 public:
  CGeneralProp();

  // Fills the page from the settings; nothing without a window.
  void LoadSettings();

  void OnInitPage() override;
  bool OnKillActive() override;
  void OnOK() override;

  // The buttons' commands.
  void ViewLog();
  void Reconfigure();
  void EditSettingsFile();
  void Maintenance();

 protected:
  void CreateControls() override;

 private:
  OtherValues ReadControls() const;
  void ShowValues(const OtherValues& values);
  void UpdateEnables();
  wxCheckBox* Box(int id) const;

  bool m_created = false;
  wxTextCtrl* m_maxLogSize = nullptr;
  wxStaticText* m_kb = nullptr;
};
