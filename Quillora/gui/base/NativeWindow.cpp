// The toolkit's own settings of a top-level window; see NativeWindow.h.
#include "Quillora/gui/base/NativeWindow.h"

#include <glib-object.h>
#include <wx/toplevel.h>

// The two calls of the toolkit that no object property reaches, from the library that
// wxWidgets is built on (stable since GTK 2; its headers are not needed for two calls).
extern "C" {
struct _GtkWindowGroup;
struct _GtkWindow;
_GtkWindowGroup* gtk_window_group_new();
void gtk_window_group_add_window(_GtkWindowGroup* group, _GtkWindow* window);
}

namespace {

GObject* Native(wxTopLevelWindow& window) {
  return static_cast<GObject*>(static_cast<void*>(window.GetHandle()));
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
