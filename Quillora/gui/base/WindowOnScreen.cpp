// Waiting for a top-level window's map.
#include "Quillora/gui/base/WindowOnScreen.h"

#include <thread>

#include <glib-object.h>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace {

// GTK's "map-event" and "configure-event" handler: the window system mapped, moved or
// sized the widget's window.
gboolean OnNotice(gpointer /*widget*/, gpointer /*event*/, gpointer seen) {
  *static_cast<bool*>(seen) = true;
  return FALSE;  // the toolkit's own handlers run as well
}

// Keeps the events flowing until the native window's signal has come and done() agrees,
// or the limit passed; whether it came.
template <class Done>
bool WaitForNotice(wxTopLevelWindow& window, const char* signal, Done done, std::chrono::milliseconds limit) {
  auto* native = static_cast<GObject*>(static_cast<void*>(window.GetHandle()));
  if (native == nullptr) return false;
  // The notice has not been handled yet: the toolkit handles it only in the event loop,
  // which runs below.
  bool seen = false;
  const gulong handler = g_signal_connect(native, signal, G_CALLBACK(OnNotice), &seen);
  const auto end = std::chrono::steady_clock::now() + limit;
  const auto there = [&] { return seen && done(); };
  while (!there() && std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    if (!there()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g_signal_handler_disconnect(native, handler);
  return there();
}

}  // namespace

bool WaitUntilOnScreen(wxTopLevelWindow& window, std::chrono::milliseconds limit) {
  if (!window.IsShown() || window.IsIconized()) return false;
  return WaitForNotice(window, "map-event", [] { return true; }, limit);
}

bool WaitUntilPlaced(wxTopLevelWindow& window, const wxRect& place, std::chrono::milliseconds limit) {
  // The toolkit takes the place as the window's at once; a notice from the window manager
  // that came before it (of the place the window had) sets the rectangle back for a
  // while, so only a notice after which it reads place again counts.
  return WaitForNotice(window, "configure-event", [&] { return window.GetRect() == place; }, limit);
}
