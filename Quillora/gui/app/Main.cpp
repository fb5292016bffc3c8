// The windowed program's entry: one application object, the editor's dialogs, the options
// and the set-up windows connected to the shell's first start and repair question, and
// the exit code the shell decided (0 also when this start only brought the running
// instance to the front).
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/ThisApp.h"

#include "Quillora/gui/editdialogs/EditorDialogsInstall.h"
#include "Quillora/gui/options/OptionsDialog.h"
#include "Quillora/gui/setup/AskRepairDialog.h"
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/DatabaseRepair.h"
#include "Quillora/gui/shell/FirstStart.h"

int main(int argc, char** argv) {
  InstallEditorDialogs();
  InstallOptionsDialog();
  SetSetupWizardRunner([](wxWindow* parent) {
    (void)RunSetupWizard(parent);
    return true;
  });
  // Yes (6) or No (7); its box writes RepairAlways for the starts after this one.
  SetRepairQuestion([](wxWindow* parent) {
    CAskRepairDialog dialog(parent);
    return dialog.ShowModal();
  });
  auto* app = new CThisApp;
  wxApp::SetInstance(app);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "The window toolkit cannot start (no display?)\n");
    return 1;
  }
  int code = 0;
  if (!wxTheApp->CallOnInit()) {
    code = app->GetShell().GetExitCode();
  } else {
    wxTheApp->OnRun();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return code;
}
