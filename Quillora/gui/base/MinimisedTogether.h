// CMinimisedTogether: while modal windows run, the program's windows are minimised and
// brought back as one, whatever minimised one of them (its own button, a task bar, a
// pager, a key binding of the window manager).
//
// The promise: no window of the program stays on the screen while the window that takes
// its keys is minimised, and a window of the program that comes back brings the rest back
// with it and hands the keys' window the activation. A window that takes no input cannot
// then look alive on its own: under metacity a click on a window whose modal child is
// minimised activates nothing, and the program, which moves the activation only when one
// of its windows gets the focus, never learns of it.
//
// So: a window of the program that becomes minimised while the chain runs, while the
// window that takes the keys still shows and is active, comes back at once (the user works
// in that window; a window manager leaving the showing of the desktop for it minimises the
// others); any other minimise while the chain runs minimises every
// window of the program still on the screen, and each is noted as its minimise is reported
// (a window the window manager will not minimise, as xfwm4 keeps a modal dialog, stays,
// and so does the activation it holds); the first of them to come back, or any other
// window of the program, brings all the noted ones back, then the innermost window of the
// chain is activated. (A window that the showing of the desktop hid, and that the window
// manager minimises as it stops showing it for another of the program's windows, comes
// back instead.) The main window minimised alone would not do: asked back from a task
// bar, openbox activates the modal window above it instead and leaves it minimised, and
// the program hears of neither. When the chain ends the notes go, and what is minimised
// stays so.
//
// CModalStacking reports the changes (ModalStacking.h); this object only acts on them. GUI
// thread only.
#pragma once

#include <memory>
#include <vector>

struct _GtkWindow;

class CMinimisedTogether {
 public:
  CMinimisedTogether();
  ~CMinimisedTogether();
  CMinimisedTogether(const CMinimisedTogether&) = delete;
  CMinimisedTogether& operator=(const CMinimisedTogether&) = delete;

  // A top-level window of the program became minimised while modal windows run; taker:
  // the innermost window of the chain (may be null).
  void Minimised(_GtkWindow* window, _GtkWindow* taker);
  // A top-level window of the program came back from minimised while modal windows run;
  // taker: the innermost window of the chain, the one that takes the keys (may be null).
  void Restored(_GtkWindow* window, _GtkWindow* taker);
  // The modal windows have ended: the windows minimised meanwhile are left as they are.
  void Forget();
  // A top-level window of the program left the screen, or came on it, as the window
  // manager reports it: one that leaves while the window manager shows the desktop is noted
  // as hidden by it, whether or not modal windows run.
  void Unmapped(_GtkWindow* window);
  void Mapped(_GtkWindow* window);

 private:
  struct Noted;
  // Whether the list names the window; it is taken off when it does.
  static bool Take(std::vector<std::unique_ptr<Noted>>& list, _GtkWindow* window);

  std::vector<std::unique_ptr<Noted>> m_noted;
  std::vector<std::unique_ptr<Noted>> m_hiddenByDesktop;
};
