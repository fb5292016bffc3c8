// The program's windows minimised and brought back as one while modal windows run; see
// MinimisedTogether.h.
#include "Quillora/gui/base/MinimisedTogether.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib-object.h>

// The toolkit's calls used here, declared as ModalStacking.cpp declares its own.
extern "C" {
struct _GtkWidget;
struct _GdkWindow;
struct _GdkDisplay;
GList* gtk_window_list_toplevels();
int gtk_window_get_window_type(_GtkWindow* window);
gboolean gtk_widget_get_visible(_GtkWidget* widget);
gboolean gtk_widget_get_mapped(_GtkWidget* widget);
_GdkWindow* gtk_widget_get_window(_GtkWidget* widget);
int gdk_window_get_state(_GdkWindow* window);
void gtk_window_iconify(_GtkWindow* window);
void gtk_window_deiconify(_GtkWindow* window);
_GdkDisplay* gdk_window_get_display(_GdkWindow* window);
::Display* gdk_x11_display_get_xdisplay(_GdkDisplay* display);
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

// Whether the window manager shows the desktop now (_NET_SHOWING_DESKTOP on the root
// window of the window's screen).
bool ShowingTheDesktop(_GtkWindow* window) {
  _GdkWindow* screen = gtk_widget_get_window(Widget(window));
  if (screen == nullptr) return false;
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(screen));
  const Atom showing = XInternAtom(display, "_NET_SHOWING_DESKTOP", True);
  if (showing == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), showing, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr)
    return false;
  // Format 32 comes as longs, whatever their size.
  const bool shows = format == 32 && count == 1 && *reinterpret_cast<const long*>(data) != 0;
  XFree(data);
  return shows;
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

void CMinimisedTogether::Minimised(_GtkWindow* window, _GtkWindow* taker) {
  (void)taker;
  // A window that the showing of the desktop hid, minimised now: the window manager stops
  // showing the desktop for another window of the program that was asked back, and
  // minimises the rest (openbox does, and with each the windows it owns, the asked one
  // among them). The program stays together on the screen instead: this one comes back,
  // and brings back whatever the window manager minimised with it.
  // (While it still shows the desktop, a window manager that hides windows by minimising
  // them, as metacity does, reports them so: they are noted as any.)
  if (!ShowingTheDesktop(window) && Take(m_hiddenByDesktop, window)) {
    gtk_window_deiconify(window);
    return;
  }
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

void CMinimisedTogether::Unmapped(_GtkWindow* window) {
  if (ShowingTheDesktop(window) && !Take(m_hiddenByDesktop, window))
    m_hiddenByDesktop.push_back(std::make_unique<Noted>(window));
}

void CMinimisedTogether::Mapped(_GtkWindow* window) { (void)Take(m_hiddenByDesktop, window); }

bool CMinimisedTogether::Take(std::vector<std::unique_ptr<Noted>>& list, _GtkWindow* window) {
  const auto at = std::find_if(list.begin(), list.end(), [window](const auto& noted) { return noted->Is(window); });
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}
