// CAskRepairDialog: after an unclean shut-down, asks the user if the program should check
// and mend its data files. Its box "always repair" writes [Execution] RepairAlways at every
// click, so a ticked box holds even when the answer is No. Yes ends with 6, No with 7.
//
// DecideRepairAtStartUp is what the application object calls: true when RepairAlways is
// set (without asking) or the user answers Yes.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "Quillora/Shared/Utility/Settings.h"

inline constexpr int IDD_ASK_REPAIR = 274;
inline constexpr int IDC_REPAIR_ALWAYS = 1011;
inline constexpr CSettingKey kRepairAlwaysKey{"Execution", "RepairAlways", "", 0};

class CAskRepairDialog : public wxDialog {
 public:
  explicit CAskRepairDialog(wxWindow* parent);

  // 6 for Yes, 7 for No (and for closing the window).
  int ShowModal() override;
  wxCheckBox* GetAlwaysBox() const { return m_always; }

 private:
  wxCheckBox* m_always;
};

bool DecideRepairAtStartUp(wxWindow* parent);
