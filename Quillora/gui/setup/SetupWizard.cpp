// The first-run set-up wizard; see SetupWizard.h.
#include "Quillora/gui/setup/SetupWizard.h"

#include <wx/sizer.h>

#include "Quillora/gui/setup/ConnectionPage.h"
#include "Quillora/gui/setup/MailServersPage.h"
#include "Quillora/gui/setup/SetupStepOne.h"
#include "Quillora/gui/setup/SetupStrings.h"

CInitialSetupWizard::CInitialSetupWizard(wxWindow* parent, size_t firstPage)
    : CSmallPropertySheet(wxString(), parent, firstPage),
      m_stepOne(nullptr),
      m_servers(nullptr),
      m_dialUp(new CConnectionProp(IDS_SETUP_CAPTION)) {
  SetWizardMode();
  m_stepOne = new CSetupStepOne(m_dialUp);
  AddPage(m_stepOne);
  // Made by the wizard, the servers page counts as changed: it always commits.
  m_servers = new CGlobalServersProp(true, IDS_SETUP_CAPTION, IDD_MAIL_SERVERS_SETUP);
  AddPage(m_servers);
  // The dial-up page is made with the others (its window then goes with the sheet) and
  // waits outside until the first page's box asks for it.
  AddPage(m_dialUp);
  RemovePage(m_dialUp);
}

void CInitialSetupWizard::OnBuilt() {
  CPropertyPage* const pages[] = {m_stepOne, m_servers, m_dialUp};
  wxSize largest;
  for (const CPropertyPage* page : pages) largest.IncTo(page->GetBestSize());
  for (CPropertyPage* page : pages) page->SetMinSize(largest);
  GetBook()->InvalidateBestSize();
  GetSizer()->Fit(this);
  Layout();
  CSmallPropertySheet::OnBuilt();
}

void SetWizardButtonsFor(CPropertyPage* page) {
  CPropertySheet* sheet = page->GetSheet();
  if (sheet == nullptr) return;
  const size_t count = sheet->GetPageCount();
  size_t index = 0;
  while (index < count && sheet->GetPage(index) != page) ++index;
  int flags = 0;
  if (count <= 1) {
    flags = PSWIZB_FINISH;
  } else if (index == 0) {
    flags = PSWIZB_NEXT;
  } else if (index + 1 >= count) {
    flags = PSWIZB_BACK | PSWIZB_FINISH;
  } else {
    flags = PSWIZB_BACK | PSWIZB_NEXT;
  }
  sheet->SetWizardButtons(flags);
}

int RunSetupWizard(wxWindow* parent, size_t firstPage) {
  CInitialSetupWizard wizard(parent, firstPage);
  return wizard.ShowModal();
}
