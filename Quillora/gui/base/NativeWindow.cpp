// The toolkit's own settings of a top-level window; see NativeWindow.h.
#include "Quillora/gui/base/NativeWindow.h"

#include <glib-object.h>
#include <wx/toplevel.h>

// Last: its macros (None, Bool, Status) would clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The calls of the toolkit that no object property reaches, from the libraries that
// wxWidgets is built on (GTK and its GDK, stable since GTK 3.0; their headers are not
// needed for a few calls).
extern "C" {
struct _GtkWidget;
struct _GdkWindow;
struct _GdkDisplay;
_GdkWindow* gtk_widget_get_window(_GtkWidget* widget);
gboolean gtk_widget_get_mapped(_GtkWidget* widget);
void gtk_widget_map(_GtkWidget* widget);
void gtk_widget_unmap(_GtkWidget* widget);
_GdkWindow* gdk_get_default_root_window();
_GdkDisplay* gdk_window_get_display(_GdkWindow* window);
void gdk_window_set_transient_for(_GdkWindow* window, _GdkWindow* parent);
::Display* gdk_x11_display_get_xdisplay(_GdkDisplay* display);
::Window gdk_x11_window_get_xid(_GdkWindow* window);
}

namespace {

GObject* Native(wxTopLevelWindow& window) {
  return static_cast<GObject*>(static_cast<void*>(window.GetHandle()));
}

// The window on the screen, null before the window was first shown.
_GdkWindow* ScreenWindow(wxTopLevelWindow& window) {
  GObject* native = Native(window);
  return native != nullptr ? gtk_widget_get_window(static_cast<_GtkWidget*>(static_cast<void*>(native))) : nullptr;
}

// GDK_WINDOW_TYPE_HINT_NORMAL and _DIALOG of GdkWindowTypeHint.
constexpr int kNormalTypeHint = 0;
constexpr int kDialogTypeHint = 1;

// The owner the window manager reads now (WM_TRANSIENT_FOR), 0 when there is none.
::Window TransientFor(_GdkWindow* screen) {
  ::Window owner = 0;
  if (XGetTransientForHint(gdk_x11_display_get_xdisplay(gdk_window_get_display(screen)),
                           gdk_x11_window_get_xid(screen), &owner) == 0)
    return 0;
  return owner;
}

}  // namespace

void SetNativeOwner(wxTopLevelWindow& window, wxTopLevelWindow* owner) {
  GObject* native = Native(window);
  if (native == nullptr) return;
  g_object_set(native, "transient-for", owner != nullptr ? Native(*owner) : nullptr, nullptr);
}

void KeepAbove(wxTopLevelWindow& window, wxTopLevelWindow* owner) {
  _GdkWindow* screen = ScreenWindow(window);
  if (screen == nullptr) return;
  _GdkWindow* ownerOnScreen = owner != nullptr ? ScreenWindow(*owner) : gdk_get_default_root_window();
  if (ownerOnScreen == nullptr || TransientFor(screen) == gdk_x11_window_get_xid(ownerOnScreen)) return;
  gdk_window_set_transient_for(screen, ownerOnScreen);
}

void SetWindowKind(wxTopLevelWindow& window, WindowKind kind) {
  GObject* native = Native(window);
  if (native == nullptr) return;
  g_object_set(native, "type-hint", kind == WindowKind::Dialog ? kDialogTypeHint : kNormalTypeHint, nullptr);
}

WindowKind GetWindowKind(wxTopLevelWindow& window) {
  GObject* native = Native(window);
  int hint = kNormalTypeHint;
  if (native != nullptr) g_object_get(native, "type-hint", &hint, nullptr);
  return hint == kDialogTypeHint ? WindowKind::Dialog : WindowKind::Normal;
}

void SetModal(wxTopLevelWindow& window, bool modal) {
  GObject* native = Native(window);
  if (native == nullptr) return;
  g_object_set(native, "modal", modal ? TRUE : FALSE, nullptr);
}

void ChangeOffTheScreen(wxTopLevelWindow& window, const std::function<void()>& change) {
  auto* native = static_cast<_GtkWidget*>(static_cast<void*>(window.GetHandle()));
  if (native == nullptr || gtk_widget_get_mapped(native) == FALSE) {
    change();
    return;
  }
  const wxPoint place = window.GetPosition();
  gtk_widget_unmap(native);
  change();
  gtk_widget_map(native);
  // The toolkit lets the window manager place a window it maps again.
  window.Move(place);
}
