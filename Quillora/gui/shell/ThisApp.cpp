// The application object.
#include "Quillora/gui/shell/ThisApp.h"

// The shell starts only if the base succeeds; false skips OnExit.
bool CThisApp::OnInit() { return CGuiApp::OnInit() && m_shell.Start(); }

// Stops the shell before the base cleans up.
int CThisApp::OnExit() {
  m_shell.Stop();
  return CGuiApp::OnExit();
}
