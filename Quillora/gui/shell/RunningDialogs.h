// CRunningDialogs: the program's modal dialogs (the start-up's questions, the set-up
// wizard and its boxes, the box of a failed start, and later every sheet, editor, file
// chooser and message box), watched while the object lives.
//
// Just before any dialog shows, beforeDialog runs: the shell closes its splash screen
// there, so that no question is ever covered by it. CancelAll (a termination signal or
// the end of the session came) ends the dialog that waits for an answer as its Cancel
// would, then each one below it in turn once the one above has returned, and answers
// every later dialog with Cancel without showing it, so the program never waits for a
// user who is gone. AnyOpen tells whether a dialog still runs: until none does, the
// code that opened one is still on the stack. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include <wx/modalhook.h>
#include <wx/weakref.h>

class CRunningDialogs : public wxModalDialogHook {
 public:
  explicit CRunningDialogs(std::function<void()> beforeDialog);
  ~CRunningDialogs() override;
  CRunningDialogs(const CRunningDialogs&) = delete;
  CRunningDialogs& operator=(const CRunningDialogs&) = delete;

  void CancelAll();
  bool AnyOpen();

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  void CancelInnermost();

  std::function<void()> m_beforeDialog;
  // Innermost last. Weak: a dialog that another hook answered without showing it never
  // reports its end here, but its reference empties when the dialog goes.
  std::vector<wxWeakRef<wxDialog>> m_open;
  bool m_cancelled = false;
};
