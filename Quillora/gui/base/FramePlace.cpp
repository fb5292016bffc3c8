// The frame's corner from the window system; see FramePlace.h.
#include "Quillora/gui/base/FramePlace.h"

#include <dlfcn.h>

#include <wx/toplevel.h>

namespace {

// The two calls of the toolkit's own libraries (loaded with the program's windowing
// library) that answer where a window's frame is. They are looked up by name: the
// program builds against the windowing library's headers alone, not the toolkit's.
struct FrameRectangle {  // GdkRectangle
  int x;
  int y;
  int width;
  int height;
};
using WidgetWindow = void* (*)(void* widget);                      // gtk_widget_get_window
using FrameExtents = void (*)(void* window, FrameRectangle* rect);  // gdk_window_get_frame_extents

template <class Function>
Function Lookup(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

wxRect FramePlace(wxTopLevelWindow& window) {
  wxRect place = window.GetRect();
  static const auto widgetWindow = Lookup<WidgetWindow>("gtk_widget_get_window");
  static const auto frameExtents = Lookup<FrameExtents>("gdk_window_get_frame_extents");
  if (widgetWindow == nullptr || frameExtents == nullptr || !window.IsShown() || window.IsIconized()) return place;
  void* native = widgetWindow(static_cast<void*>(window.GetHandle()));
  if (native == nullptr) return place;  // not realised yet
  // On X11 this reads the window manager's _NET_FRAME_EXTENTS of this very window, and
  // without them finds the frame window that holds it.
  FrameRectangle frame{};
  frameExtents(native, &frame);
  place.SetPosition(wxPoint(frame.x, frame.y));
  return place;
}
