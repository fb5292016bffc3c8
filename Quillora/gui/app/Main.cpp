// The windowed program's entry: one application object, the set-up windows connected to
// the shell's first start and repair question, and the exit code the shell decided
// (0 also when this start only brought the running instance to the front).
#include <wx/app.h>
#include <wx/init.h>

#include "Quillora/gui/shell/ThisApp.h"

#if defined(QUILLORA_HAVE_SETUP_WINDOWS) && __has_include("Quillora/gui/setup/SetupWizard.h")
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/FirstStart.h"
#define QUILLORA_CONNECT_SETUP_WIZARD 1
#endif

int main(int argc, char** argv) {
#ifdef QUILLORA_CONNECT_SETUP_WIZARD
  SetSetupWizardRunner([](wxWindow* parent) { return RunSetupWizard(parent); });
#endif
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
