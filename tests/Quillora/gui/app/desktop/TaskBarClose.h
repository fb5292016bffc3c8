// What a task bar's close button does: it asks the window manager to close a window
// (_NET_CLOSE_WINDOW from a pager or task bar), which does not raise the window first.
#pragma once

#include "tests/Quillora/gui/app/desktop/Desktop.h"

// After the test framework and the harness: Xlib's macros (None, Bool) would clash with
// their names.
#include <X11/Xlib.h>

namespace desktop {

// Sent and flushed before it returns: the window manager handles it before any X input
// made afterwards. False when the desktop's display could not be opened.
inline bool CloseFromTheTaskBar(const Desktop& screen, Window window) {
  ::Display* x = XOpenDisplay(screen.DisplayName().c_str());
  if (x == nullptr) return false;
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(x, "_NET_CLOSE_WINDOW", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = CurrentTime;
  close.xclient.data.l[1] = 2;  // from a pager or task bar
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
  XSync(x, False);
  XCloseDisplay(x);
  return true;
}

}  // namespace desktop
