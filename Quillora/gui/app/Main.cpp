// The windowed program's entry: one application object, the editor's dialogs and the
// set-up windows connected to the shell's first start and repair question, and
// the exit code the shell decided (0 also when this start only brought the running
// instance to the front).
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/ThisApp.h"

#include "Quillora/gui/app/ProgramWindows.h"

int main(int argc, char** argv) {
  // The web views (the HTML editor's body, the help pages) draw each page into their own
  // window rather than through the web engine's accelerated compositing. Composited, a part
  // of a page that another window had covered came back as bare grey once uncovered, and
  // stayed so until the page itself changed: the X server asks a window to draw what is
  // uncovered only once, and without a compositing window manager nothing keeps a copy.
  // Read by the engine as it makes its first view; a value the user set is kept.
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  // A write past the file size limit of the session (ulimit -f) fails with "file too
  // large" like any refused write, which every writer of the program reports and the
  // engine handles; by default the system would end the whole program at that write.
  ::signal(SIGXFSZ, SIG_IGN);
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
