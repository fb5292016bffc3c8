// Waiting for a top-level window's map.
#include "Quillora/gui/base/WindowOnScreen.h"

#include <thread>

#include <glib-object.h>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace {

// GTK's "map-event" handler: the window system mapped the widget's window.
gboolean OnMapped(gpointer /*widget*/, gpointer /*event*/, gpointer mapped) {
  *static_cast<bool*>(mapped) = true;
  return FALSE;  // the toolkit's own handlers run as well
}

}  // namespace

bool WaitUntilOnScreen(wxTopLevelWindow& window, std::chrono::milliseconds limit) {
  if (!window.IsShown() || window.IsIconized()) return false;
  auto* native = static_cast<GObject*>(static_cast<void*>(window.GetHandle()));
  if (native == nullptr) return false;
  // The map has not been handled yet: the toolkit handles it only in the event loop,
  // which runs below.
  bool mapped = false;
  const gulong handler = g_signal_connect(native, "map-event", G_CALLBACK(OnMapped), &mapped);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!mapped && std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g_signal_handler_disconnect(native, handler);
  return mapped;
}
