// The program's windows minimised and brought back as one while modal windows run; see
// MinimisedTogether.h.
#include "Quillora/gui/base/MinimisedTogether.h"

#include <algorithm>

#include <glib-object.h>

// The toolkit's calls used here, declared as ModalStacking.cpp declares its own.
extern "C" {
struct _GtkWidget;
struct _GdkWindow;
GList* gtk_window_list_toplevels();
int gtk_window_get_window_type(_GtkWindow* window);
gboolean gtk_widget_get_visible(_GtkWidget* widget);
gboolean gtk_widget_get_mapped(_GtkWidget* widget);
_GdkWindow* gtk_widget_get_window(_GtkWidget* widget);
int gdk_window_get_state(_GdkWindow* window);
void gtk_window_iconify(_GtkWindow* window);
void gtk_window_deiconify(_GtkWindow* window);
void gtk_window_present_with_time(_GtkWindow* window, guint32 timestamp);
guint32 gdk_x11_get_server_time(_GdkWindow* window);
}

namespace {

// GTK_WINDOW_TOPLEVEL of GtkWindowType and GDK_WINDOW_STATE_ICONIFIED of GdkWindowState.
constexpr int kToplevelWindowType = 0;
constexpr int kIconifiedState = 1 << 1;

_GtkWidget* Widget(_GtkWindow* window) { return reinterpret_cast<_GtkWidget*>(window); }

// Whether the window shows on the screen now: shown by the program, mapped, not minimised.
bool ShowsNow(_GtkWindow* window) {
  if (gtk_window_get_window_type(window) != kToplevelWindowType || gtk_widget_get_visible(Widget(window)) == FALSE ||
      gtk_widget_get_mapped(Widget(window)) == FALSE)
    return false;
  _GdkWindow* screen = gtk_widget_get_window(Widget(window));
  return screen != nullptr && (gdk_window_get_state(screen) & kIconifiedState) == 0;
}

}  // namespace

// A window noted as minimised; a weak reference, so a window destroyed meanwhile is skipped.
struct CMinimisedTogether::Noted {
  explicit Noted(_GtkWindow* window) { g_weak_ref_init(&ref, window); }
  ~Noted() { g_weak_ref_clear(&ref); }
  Noted(const Noted&) = delete;
  Noted& operator=(const Noted&) = delete;
  bool Is(_GtkWindow* window) {
    gpointer held = g_weak_ref_get(&ref);
    if (held == nullptr) return false;
    g_object_unref(held);
    return held == static_cast<gpointer>(window);
  }
  GWeakRef ref;
};

CMinimisedTogether::CMinimisedTogether() = default;
CMinimisedTogether::~CMinimisedTogether() = default;

void CMinimisedTogether::Minimised(_GtkWindow* window) {
  if (std::none_of(m_noted.begin(), m_noted.end(), [window](const auto& noted) { return noted->Is(window); }))
    m_noted.push_back(std::make_unique<Noted>(window));
  // The rest of the program follows it, each noted here as its own minimise is reported.
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at != nullptr; at = at->next) {
    auto* other = static_cast<_GtkWindow*>(at->data);
    if (other != window && ShowsNow(other)) gtk_window_iconify(other);
  }
  g_list_free(windows);
}

void CMinimisedTogether::Restored(_GtkWindow* window, _GtkWindow* taker) {
  // Nothing noted: the program's own bringing back, reported as the windows come.
  if (m_noted.empty()) return;
  std::vector<std::unique_ptr<Noted>> noted = std::move(m_noted);
  m_noted.clear();
  for (const auto& each : noted) {
    gpointer held = g_weak_ref_get(&each->ref);
    if (held == nullptr) continue;
    auto* other = static_cast<_GtkWindow*>(held);
    if (other != window) gtk_window_deiconify(other);
    g_object_unref(held);
  }
  _GdkWindow* takerOnScreen = taker != nullptr ? gtk_widget_get_window(Widget(taker)) : nullptr;
  if (takerOnScreen == nullptr) return;
  // Asked with the server's time now, as the focus's hand-over does (ModalStacking.cpp):
  // metacity refuses an older activation. The activation brings the window back too, were
  // its own request still on the way.
  gtk_window_present_with_time(taker, gdk_x11_get_server_time(takerOnScreen));
}

void CMinimisedTogether::Forget() { m_noted.clear(); }
