// The options sheet; see OptionsDialog.h.
#include "Quillora/gui/options/OptionsDialog.h"

#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/options/GeneralProp.h"
#include "Quillora/gui/options/OptionsSettings.h"
#include "Quillora/gui/options/ServiceProp.h"
#include "Quillora/gui/setup/ConnectionPage.h"
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/MainWindowCommands.h"

COptionsDialog::COptionsDialog(wxWindow* parent, size_t selectPage)
    : CPropertySheet(ToWxString(LoadResourceString(IDS_OPTIONS_CAPTION)), parent, selectPage),
      m_delivery(new CServiceProp) {
  AddPage(m_delivery);
  if (IsDialUpInstalled()) {
    m_dialUp = new CConnectionProp;
    AddPage(m_dialUp);
  }
  m_other = new CGeneralProp;
  AddPage(m_other);
}

void COptionsDialog::Reconfigure() {
  // However the wizard ends, its pages may have written settings already (each Next
  // saves its page): the pages show what is stored now, so OK cannot write back the
  // values from before the wizard. Only a finished wizard marks the program configured.
  if (RunSetupWizard(this) == ID_WIZFINISH) WriteIntSettingByKey(1, kConfiguredOption);
  m_delivery->LoadSettings();
  if (m_dialUp != nullptr) m_dialUp->LoadSettings();
  m_other->LoadSettings();
}

void InstallOptionsDialog() {
  SetOptionsRunner([](wxWindow* parent) {
    COptionsDialog dialog(parent, 0);
    (void)dialog.ShowModal();
  });
}
