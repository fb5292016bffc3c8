// CConnectionProp: the dial-up page of the options and of the wizard. It lists the peers
// entries, lets the user pick the default one, add, edit and delete entries (through the
// dial-up layer, which runs the system's tools as root), and choose when to dial and
// whether to hang up after each pass.
//
// The three settings are written on OK, or in a wizard on Next and Finish; entry changes
// happen at once. A stored default that matches an entry without regard to case stays as
// stored; one that matches none shows and saves empty. A dial mode outside 0..2 is saved as it was
// read unless the user picks one of the radio buttons.
#pragma once

#include <cstdint>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/PropertySheet.h"
#include "Quillora/gui/setup/DialUpSettings.h"

inline constexpr int IDD_DIAL_UP = 165;
inline constexpr int IDC_DIALUP_LIST = 1009;
inline constexpr int IDC_DIALUP_ADD = 1033;
inline constexpr int IDC_DIALUP_DELETE = 1032;
inline constexpr int IDC_DIALUP_EDIT = 1023;
inline constexpr int IDC_DIALUP_DEFAULT_NAME = 1106;
inline constexpr int IDC_DIALUP_SET_DEFAULT = 1088;
inline constexpr int IDC_DIAL_NEVER = 1028;
inline constexpr int IDC_DIAL_WHEN_NEEDED = 1029;
inline constexpr int IDC_DIAL_ALWAYS = 1087;
inline constexpr int IDC_HANG_UP = 1013;

class CConnectionProp : public CPropertyPage {
 public:
  // captionId 0 keeps the page's own caption "&Dial-up".
  explicit CConnectionProp(uint32_t captionId = 0);

  // Fills the page from the settings; nothing while the page has no window.
  void LoadSettings();
  // The state as the controls show it now (the radios may leave the mode as it was).
  DialUpValues TakeValues();

  void OnInitPage() override;
  bool OnSetActive() override;
  void OnOK() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;

  // The commands, as their buttons and keys run them.
  void AddEntry();
  void EditEntry();
  void DeleteEntries();
  void SetDefaultEntry();

  wxListCtrl* GetList() const { return m_list; }

 protected:
  void CreateControls() override;

 private:
  bool InWizard() const;
  void RefillList();
  void ShowValues();
  void UpdateButtons();
  void Save();

  DialUpValues m_values;
  wxListCtrl* m_list = nullptr;
  wxButton* m_delete = nullptr;
  wxButton* m_edit = nullptr;
  wxButton* m_setDefault = nullptr;
  wxStaticText* m_defaultName = nullptr;
  wxRadioButton* m_radios[3] = {};
  wxCheckBox* m_hangUp = nullptr;
  bool m_radioPicked = false;  // the user clicked a dial-mode button since the last fill
};
