// The windowed program's entry: one application object, the editor's dialogs and the
// set-up windows connected to the shell's first start and repair question, and
// the exit code the shell decided (0 also when this start only brought the running
// instance to the front).
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/ThisApp.h"

#include "Quillora/gui/app/ProgramWindows.h"

int main(int argc, char** argv) {
  ConnectProgramWindows();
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
