// The frame's corner from the window system; see FramePlace.h.
#include "Quillora/gui/base/FramePlace.h"

#include <wx/toplevel.h>

// The two calls of the toolkit's own libraries that answer where a window's frame is,
// declared here as NativeWindow.cpp declares its calls: the program builds against the
// windowing library's headers alone, not the toolkit's.
extern "C" {
struct _GtkWidget;
struct _GdkWindow;
struct FrameRectangle {  // GdkRectangle
  int x;
  int y;
  int width;
  int height;
};
_GdkWindow* gtk_widget_get_window(_GtkWidget* widget);
void gdk_window_get_frame_extents(_GdkWindow* window, FrameRectangle* rect);
}

wxRect FramePlace(wxTopLevelWindow& window) {
  wxRect place = window.GetRect();
  if (!window.IsShown() || window.IsIconized() || window.GetHandle() == nullptr) return place;
  _GdkWindow* native = gtk_widget_get_window(static_cast<_GtkWidget*>(static_cast<void*>(window.GetHandle())));
  if (native == nullptr) return place;  // not realised yet
  // On X11 this reads the window manager's _NET_FRAME_EXTENTS of this very window, and
  // without them finds the frame window that holds it.
  FrameRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  place.SetPosition(wxPoint(frame.x, frame.y));
  return place;
}
