// CModalStacking: the one stacking rule of the program's modal windows, for every one of
// them (a dialog of ours, the modal message editor, a message box, a file chooser, the
// set-up wizard, and a window opened beside a modal dialog: help, the event viewer),
// whichever window opened it.
//
// The rule: the window that takes the keys is the topmost window of the program and the
// active one, whatever the user clicks; no window looks active while another takes its
// keys, and no click lays a window over the one that takes them.
//
// A running modal window takes every key of the program: the toolkit's grab sends it the
// keys typed into any window that it blocks. The modal windows that run now, one waiting on
// the next, form one chain for the window manager: the first of them is transient for the
// program's whole window group (WM_TRANSIENT_FOR the root window; openbox and xfwm4 keep
// such a window above every window of the group, whichever the user clicks: a message
// editor, the main window, the help; metacity reads that owner as none, and keeps a dialog
// without an owner above the group's windows that are no dialogs), and each later one is
// transient for the one before it, so the chain keeps its order above all the rest. Every
// window of the chain is a dialog to the window manager, whatever it shows (the modal
// message editor too, a normal window by its own choice): metacity keeps the first window
// of the chain above every window of the group that is no dialog, so a normal window later
// in the chain opened under it, active and taking the keys.
//
// A window opened beside the innermost modal window (TakeIntoChain; BesideModalDialog.h)
// becomes the chain's innermost window: a dialog to the window manager, transient for the
// window it was opened from and modal in the toolkit's sense, so it holds the grab and
// takes the keys until it is closed, and the window beneath it has them back afterwards.
// (A window kept apart from the chain cannot meet the rule: the group's transient keeps
// the chain above it, or its place above the dialog leaves the dialog's keys under it.)
// Once hidden, or once no modal window is left beneath it, it is an ordinary window again:
// a normal one, with no owner and no modal state.
//
// Window managers differ where a click lands on a window that the grab blocks: openbox
// activates the window that takes the keys, xfwm4 may activate a window of the chain
// beneath it, metacity the clicked window itself. So when a window of the program becomes
// active while another takes its keys, the program asks the window manager to activate
// the one that takes them (which raises it too).
//
// While the chain runs, the program's windows are minimised and brought back as one
// (MinimisedTogether.h): the toolkit reports each window's minimise here.
//
// The owners are set each time a window of the program comes on the screen (a native box
// or chooser only has a window once it is shown) and when the chain changes. GUI thread
// only; one object while the program's windows live.
#pragma once

#include <vector>

#include "Quillora/gui/base/MinimisedTogether.h"

#include <wx/modalhook.h>
#include <wx/weakref.h>

class wxTopLevelWindow;

class CModalStacking : public wxModalDialogHook {
 public:
  CModalStacking();
  ~CModalStacking() override;
  CModalStacking(const CModalStacking&) = delete;
  CModalStacking& operator=(const CModalStacking&) = delete;

  // The program's one object; null when there is none.
  static CModalStacking* Get();

  // Sets the owners of the windows of the chain that are on the screen now.
  void Restack();

  // Makes the window the innermost of the chain, beside the modal windows that run now
  // (also when it is one of the chain already: it moves to the end); false, and the window
  // an ordinary one, when no modal window runs. Its showing and raising is the caller's.
  bool TakeIntoChain(wxTopLevelWindow& window);

  // Called by the toolkit's hook when a window of the program leaves the screen.
  void OnUnmapped(wxTopLevelWindow& window);
  // Called by the toolkit's hook when a top-level window of the program (a box or chooser
  // too) became minimised or came back from it.
  void OnMinimisedChanged(_GtkWindow* window, bool minimised);
  // The window manager took a top-level window of the program off the screen or put it on.
  void OnScreenChanged(_GtkWindow* window, bool onScreen);

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  struct Link {
    wxWeakRef<wxTopLevelWindow> window;
    bool beside = false;      // taken into the chain, not run modal by the toolkit
    bool madeDialog = false;  // an ordinary window made a dialog while in the chain
  };
  // Drops the links of windows that have gone; a window beside others that has no modal
  // window beneath any more becomes an ordinary window.
  void Prune();
  void Release(Link& link);

  // Outermost first. Weak: a dialog that another hook answered without showing it never
  // reports its end, but its reference empties when the dialog goes.
  std::vector<Link> m_chain;
  unsigned long m_mapHook = 0;
  unsigned long m_unmapHook = 0;
  unsigned long m_focusHook = 0;
  unsigned long m_stateHook = 0;
  unsigned long m_unmapEventHook = 0;
  unsigned long m_mapEventHook = 0;
  bool m_releasing = false;  // a window leaves the screen only to be changed
  CMinimisedTogether m_together;
};
