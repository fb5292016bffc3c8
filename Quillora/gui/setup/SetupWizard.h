// CInitialSetupWizard: the first-run set-up as a wizard over the fitted sheet: the schedule
// page, the shared mail servers page (which starts changed, so it always commits), and
// the dial-up page, which the first page adds at the end while its box is ticked. Each
// page writes its settings when the user goes on from it; cancelling keeps what earlier
// pages wrote.
//
// RunSetupWizard is what the application object calls on a first start (and the Options
// dialog's reconfiguring): it runs the wizard modally over parent. Marking the program
// configured, the autostart entry and the reply file for too-large messages are the
// caller's.
#pragma once

#include <cstddef>

#include "Quillora/gui/controls/SmallPropertySheet.h"

class CConnectionProp;
class CGlobalServersProp;
class CSetupStepOne;

class CInitialSetupWizard : public CSmallPropertySheet {
 public:
  CInitialSetupWizard(wxWindow* parent, size_t firstPage = 0);

  CSetupStepOne* GetStepOne() const { return m_stepOne; }
  CGlobalServersProp* GetServersPage() const { return m_servers; }
  CConnectionProp* GetDialUpPage() const { return m_dialUp; }

 protected:
  // Every page gets the room of the largest, the dial-up page included, so the sheet fits
  // them all and keeps its size when the dial-up page comes and goes.
  void OnBuilt() override;

 private:
  CSetupStepOne* m_stepOne;
  CGlobalServersProp* m_servers;
  CConnectionProp* m_dialUp;
};

// Enables the wizard's buttons by where the page stands: a lone page ends with Finish, the
// opening page moves on with Next, the closing page offers Back and Finish, and a page in
// between Back and Next.
void SetWizardButtonsFor(CPropertyPage* page);

// Runs the wizard modally; its result (ID_WIZFINISH or wxID_CANCEL).
int RunSetupWizard(wxWindow* parent, size_t firstPage = 0);
