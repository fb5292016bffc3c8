// CSetupStepOne: the wizard's first page: how often the server checks for mail, the text
// for a missing name, and whether the dial-up page is to be offered (its box adds that
// page at the end of the wizard while ticked, and is disabled where dial-up networking is
// not installed). Next and Finish check the two values and write them; a bad value keeps
// the user on the page with its message and focus on the field.
#pragma once

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/PropertySheet.h"

inline constexpr int IDD_SETUP_STEP_ONE = 234;
inline constexpr int IDC_SETUP_PERIOD = 1001;
inline constexpr int IDC_SETUP_SUBSTITUTE = 1024;
inline constexpr int IDC_SETUP_DIAL_UP = 1011;

class CConnectionProp;

class CSetupStepOne : public CPropertyPage {
 public:
  // dialUpPage: the wizard's dial-up page, added and removed by the box.
  explicit CSetupStepOne(CConnectionProp* dialUpPage);

  void OnInitPage() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;

  // What a click on the dial-up box does.
  void OnDialUpBox();

  wxTextCtrl* GetPeriodEdit() const { return m_period; }
  wxTextCtrl* GetSubstituteEdit() const { return m_substitute; }
  wxCheckBox* GetDialUpBox() const { return m_dialUp; }

 protected:
  void CreateControls() override;

 private:
  // Checks and, when all is well, writes; false keeps the user here.
  bool CheckAndSave();

  CConnectionProp* m_dialUpPage;
  wxTextCtrl* m_period = nullptr;
  wxTextCtrl* m_substitute = nullptr;
  wxCheckBox* m_dialUp = nullptr;
};
