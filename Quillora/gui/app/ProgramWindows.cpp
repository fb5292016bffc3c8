// The program's window hooks; see ProgramWindows.h.
#include "Quillora/gui/app/ProgramWindows.h"

#include "Quillora/gui/editdialogs/EditorDialogsInstall.h"
#include "Quillora/gui/options/OptionsDialog.h"
#include "Quillora/gui/setup/AskRepairDialog.h"
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/DatabaseRepair.h"
#include "Quillora/gui/shell/FirstStart.h"

void ConnectProgramWindows() {
  InstallEditorDialogs();
  InstallOptionsDialog();
  // A wizard the user cancels still counts as run: the shell then starts unconfigured and
  // the Options dialog can run it again.
  SetSetupWizardRunner([](wxWindow* parent) {
    (void)RunSetupWizard(parent);
    return true;
  });
  // Yes (6) or No (7); its box writes RepairAlways for the starts after this one.
  SetRepairQuestion([](wxWindow* parent) {
    CAskRepairDialog dialog(parent);
    return dialog.ShowModal();
  });
}
