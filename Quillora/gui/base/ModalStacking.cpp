// The running modal windows as one chain above the program's other windows; see
// ModalStacking.h.
#include "Quillora/gui/base/ModalStacking.h"

#include <algorithm>

#include <glib-object.h>
#include <wx/dialog.h>

#include "Quillora/gui/base/NativeWindow.h"

// The toolkit's widget types and its visibility test, declared here as NativeWindow.cpp
// declares its calls.
extern "C" {
struct _GtkWidget;
GType gtk_widget_get_type();
GType gtk_window_get_type();
gboolean gtk_widget_get_visible(_GtkWidget* widget);
}

namespace {

// Called by the toolkit each time a widget is mapped; for a window of the program (it has
// just come on the screen, and the window manager reads its hints now) the rule is set.
gboolean OnMapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer stacking) {
  if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
    auto* instance = static_cast<GTypeInstance*>(g_value_get_object(&values[0]));
    if (instance != nullptr && g_type_check_instance_is_a(instance, gtk_window_get_type()))
      static_cast<CModalStacking*>(stacking)->Restack();
  }
  return TRUE;  // stays for every later map
}

guint MapSignal() {
  // A class's signals exist once the class does; the reference is kept for the program's
  // life, as the toolkit's own widgets keep it anyway.
  g_type_class_ref(gtk_widget_get_type());
  return g_signal_lookup("map", gtk_widget_get_type());
}

// Whether the modal window is on the screen now: shown, with a native window.
bool OnScreen(wxDialog& dialog) {
  auto* native = static_cast<_GtkWidget*>(static_cast<void*>(dialog.GetHandle()));
  return native != nullptr && gtk_widget_get_visible(native) != FALSE;
}

}  // namespace

CModalStacking::CModalStacking() {
  Register();
  if (const guint signal = MapSignal(); signal != 0)
    m_mapHook = g_signal_add_emission_hook(signal, 0, OnMapped, this, nullptr);
}

CModalStacking::~CModalStacking() {
  if (m_mapHook != 0) g_signal_remove_emission_hook(MapSignal(), m_mapHook);
  Unregister();
}

int CModalStacking::Enter(wxDialog* dialog) {
  // Its owner is set when it is mapped: the toolkit gives it its own on the way there.
  // Once: a file chooser enters twice (its own ShowModal, then the dialog's), and would
  // otherwise be made transient for itself, which window managers ignore.
  const bool known = std::any_of(m_running.begin(), m_running.end(),
                                 [dialog](const wxWeakRef<wxDialog>& running) { return running.get() == dialog; });
  if (!known) m_running.emplace_back(dialog);
  return wxID_NONE;
}

void CModalStacking::Exit(wxDialog* dialog) {
  std::erase_if(m_running,
                [dialog](const wxWeakRef<wxDialog>& running) { return !running || running.get() == dialog; });
  // Its own owner is not written back: hidden, it is no window of the window manager's,
  // and shown modal again it gets the toolkit's owner anew on its way to the screen (the
  // toolkit's owner may be gone by now: a splash screen that a start-up question outlived).
  Restack();
}

void CModalStacking::Restack() {
  // Written at every map, also where nothing changed: a dialog shown modal once more gets
  // the toolkit's owner again on its way to the screen.
  wxDialog* below = nullptr;  // null: the whole window group
  for (const wxWeakRef<wxDialog>& running : m_running) {
    if (!running || !OnScreen(*running)) continue;
    KeepAbove(*running, below);
    below = running.get();
  }
}
