// The toolkit's own settings of a top-level window; see NativeWindow.h.
#include "Quillora/gui/base/NativeWindow.h"

#include <glib-object.h>
#include <wx/toplevel.h>

// The calls of the toolkit that no object property reaches, from the libraries that
// wxWidgets is built on (GTK and its GDK, stable since GTK 2; their headers are not
// needed for a few calls).
extern "C" {
struct _GtkWindowGroup;
struct _GtkWindow;
struct _GtkWidget;
struct _GdkWindow;
_GtkWindowGroup* gtk_window_group_new();
void gtk_window_group_add_window(_GtkWindowGroup* group, _GtkWindow* window);
_GdkWindow* gtk_widget_get_window(_GtkWidget* widget);
_GdkWindow* gdk_get_default_root_window();
void gdk_window_set_transient_for(_GdkWindow* window, _GdkWindow* parent);
void gdk_window_set_modal_hint(_GdkWindow* window, gboolean modal);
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

// GDK_WINDOW_TYPE_HINT_NORMAL of GdkWindowTypeHint.
constexpr int kNormalTypeHint = 0;

}  // namespace

void PutIntoWindowGroupOfItsOwn(wxTopLevelWindow& window) {
  GObject* native = Native(window);
  if (native == nullptr) return;
  _GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, static_cast<_GtkWindow*>(static_cast<void*>(native)));
  g_object_unref(group);  // the window holds the group from now on
}

void SetNativeOwner(wxTopLevelWindow& window, wxTopLevelWindow* owner) {
  GObject* native = Native(window);
  if (native == nullptr) return;
  g_object_set(native, "transient-for", owner != nullptr ? Native(*owner) : nullptr, nullptr);
}

void SetNormalWindowType(wxTopLevelWindow& window) {
  GObject* native = Native(window);
  if (native == nullptr) return;
  g_object_set(native, "type-hint", kNormalTypeHint, nullptr);
}

void KeepAbove(wxTopLevelWindow& window, wxTopLevelWindow* owner) {
  _GdkWindow* screen = ScreenWindow(window);
  if (screen == nullptr) return;
  _GdkWindow* ownerOnScreen = owner != nullptr ? ScreenWindow(*owner) : gdk_get_default_root_window();
  if (ownerOnScreen != nullptr) gdk_window_set_transient_for(screen, ownerOnScreen);
}

void SetModalHint(wxTopLevelWindow& window, bool modal) {
  // Before the first show the toolkit has no screen window yet and writes the hint when it
  // makes one; afterwards the window manager is asked to change the state.
  if (_GdkWindow* screen = ScreenWindow(window)) gdk_window_set_modal_hint(screen, modal ? TRUE : FALSE);
}
