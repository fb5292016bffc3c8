// CThisApp: the windowed program's application object. Its start runs the program's
// start-up with the real windows (CProgramShell) and its exit the shut-down, after the
// main loop ended because the main window closed.
#pragma once

#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/shell/ProgramShell.h"

class CThisApp : public CGuiApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  CProgramShell& GetShell() { return m_shell; }

 private:
  CProgramShell m_shell;
};
