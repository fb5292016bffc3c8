// CModalStacking: the one stacking rule of the program's modal windows, for every one of
// them (a dialog of ours, the modal message editor, a message box, a file chooser, the
// set-up wizard), whichever window opened it.
//
// A running modal window takes every key of the program: the toolkit's grab sends it the
// keys typed into any window that it blocks. So no other window of the program may come
// above it. The modal windows that run now, one waiting on the next, form one chain for
// the window manager: the first of them is transient for the program's whole window group
// (a hint that window managers honour by keeping it above every window of the group,
// whichever the user clicks: a message editor, the main window), and each later one is
// transient for the one it runs on, so the chain keeps its order above all the rest. A
// window opened beside the innermost one (help, the event viewer; BesideModalDialog.h)
// is transient for it and so stays above the chain too.
//
// The rule is set each time a window of the program comes on the screen (a native box or
// chooser only has a window once it is shown) and when a modal window ends. GUI thread
// only; one object while the program's windows live.
#pragma once

#include <vector>

#include <wx/modalhook.h>
#include <wx/weakref.h>

class wxDialog;

class CModalStacking : public wxModalDialogHook {
 public:
  CModalStacking();
  ~CModalStacking() override;
  CModalStacking(const CModalStacking&) = delete;
  CModalStacking& operator=(const CModalStacking&) = delete;

  // Sets the owners of the modal windows that run and are on the screen now.
  void Restack();

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  // Outermost first. Weak: a dialog that another hook answered without showing it never
  // reports its end, but its reference empties when the dialog goes.
  std::vector<wxWeakRef<wxDialog>> m_running;
  unsigned long m_mapHook = 0;
};
