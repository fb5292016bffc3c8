// The running modal windows as one chain above the program's other windows; see
// ModalStacking.h.
#include "Quillora/gui/base/ModalStacking.h"

#include <algorithm>
#include <utility>

#include <glib-object.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "Quillora/gui/base/NativeWindow.h"

// The toolkit's widget types and the few calls of its windows used here, declared here as
// NativeWindow.cpp declares its calls.
extern "C" {
struct _GtkWidget;
struct _GtkWindow;
struct _GtkWindowGroup;
GType gtk_widget_get_type();
GType gtk_window_get_type();
gboolean gtk_widget_get_visible(_GtkWidget* widget);
_GtkWidget* gtk_widget_get_toplevel(_GtkWidget* widget);
int gtk_window_get_window_type(_GtkWindow* window);
_GtkWindowGroup* gtk_window_get_group(_GtkWindow* window);
_GtkWidget* gtk_window_group_get_current_grab(_GtkWindowGroup* group);
void gtk_window_present_with_time(_GtkWindow* window, guint32 timestamp);
struct _GdkWindow;
_GdkWindow* gtk_widget_get_window(_GtkWidget* widget);
guint32 gdk_x11_get_server_time(_GdkWindow* window);
}

namespace {

CModalStacking* g_stacking = nullptr;

// GTK_WINDOW_TOPLEVEL of GtkWindowType: a window the window manager manages (not a menu,
// a list's pop-up or a tooltip).
constexpr int kToplevelWindowType = 0;

// The toolkit's top-level window that the signal is about; null for any other widget.
_GtkWindow* ManagedWindow(guint count, const GValue* values) {
  if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return nullptr;
  auto* instance = static_cast<GTypeInstance*>(g_value_get_object(&values[0]));
  if (instance == nullptr || !g_type_check_instance_is_a(instance, gtk_window_get_type())) return nullptr;
  auto* window = reinterpret_cast<_GtkWindow*>(instance);
  return gtk_window_get_window_type(window) == kToplevelWindowType ? window : nullptr;
}

// The program's window whose native window it is; null for a native box or chooser.
wxTopLevelWindow* ProgramWindow(_GtkWindow* native) {
  for (wxWindow* window : wxTopLevelWindows) {
    if (static_cast<void*>(window->GetHandle()) == static_cast<void*>(native))
      return wxDynamicCast(window, wxTopLevelWindow);
  }
  return nullptr;
}

// The toolkit calls these each time a widget is mapped, unmapped or gets the focus; they
// stay for every later emission.
gboolean WindowMapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  // A window of the chain has just come on the screen, and the window manager reads its
  // hints now: a box or chooser too, which has no window of ours.
  if (ManagedWindow(count, values) != nullptr && g_stacking != nullptr) g_stacking->Restack();
  return TRUE;
}

gboolean WindowUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (_GtkWindow* native = ManagedWindow(count, values); native != nullptr && g_stacking != nullptr) {
    if (wxTopLevelWindow* window = ProgramWindow(native)) g_stacking->OnUnmapped(*window);
  }
  return TRUE;
}

// The window manager took a window of the program off the screen, or put it on.
gboolean WindowLeftTheScreen(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (_GtkWindow* window = ManagedWindow(count, values); window != nullptr && g_stacking != nullptr)
    g_stacking->OnScreenChanged(window, false);
  return TRUE;
}

gboolean WindowCameOnTheScreen(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (_GtkWindow* window = ManagedWindow(count, values); window != nullptr && g_stacking != nullptr)
    g_stacking->OnScreenChanged(window, true);
  return TRUE;
}

// GdkEventWindowState, as GDK 3 lays it out (its layout is part of GDK 3's stable
// interface): what changed of a top-level window's state, and the state now.
struct WindowStateEvent {
  int type;
  _GdkWindow* window;
  gint8 sendEvent;
  int changedMask;
  int newWindowState;
};
constexpr int kIconifiedState = 1 << 1;  // GDK_WINDOW_STATE_ICONIFIED

gboolean WindowStateChanged(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  _GtkWindow* window = ManagedWindow(count, values);
  if (window == nullptr || count < 2 || g_stacking == nullptr || !G_VALUE_HOLDS_BOXED(&values[1])) return TRUE;
  const auto* event = static_cast<const WindowStateEvent*>(g_value_get_boxed(&values[1]));
  if (event != nullptr && (event->changedMask & kIconifiedState) != 0)
    g_stacking->OnMinimisedChanged(window, (event->newWindowState & kIconifiedState) != 0);
  return TRUE;
}

gboolean WindowFocused(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  _GtkWindow* window = ManagedWindow(count, values);
  if (window == nullptr) return TRUE;
  // The window manager made a window active whose keys the grab of its group sends to
  // another window (a modal one, or one beside a modal one): that one is activated
  // instead, which raises it. The window that holds the grab is itself never redirected,
  // so the two cannot hand the focus to and fro.
  _GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  if (grab == nullptr) return TRUE;
  _GtkWidget* taker = gtk_widget_get_toplevel(grab);
  auto* takerWindow = reinterpret_cast<_GtkWindow*>(taker);
  if (static_cast<void*>(taker) == static_cast<void*>(window) ||
      !g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(taker), gtk_window_get_type()) ||
      gtk_window_get_window_type(takerWindow) != kToplevelWindowType || gtk_widget_get_visible(taker) == FALSE)
    return TRUE;
  // Asked with the server's time now: metacity refuses an activation older than the
  // user's last click (the toolkit's own time stamp is that of the last event it took,
  // which the click on a blocked window never was), as a focus stealer's.
  gtk_window_present_with_time(takerWindow, gdk_x11_get_server_time(gtk_widget_get_window(taker)));
  return TRUE;
}

// A hook on one of GtkWidget's signals; 0 when it could not be set.
gulong AddHook(const char* signal, GSignalEmissionHook hook) {
  // A class's signals exist once the class does; the reference is kept for the program's
  // life, as the toolkit's own widgets keep it anyway.
  g_type_class_ref(gtk_widget_get_type());
  const guint id = g_signal_lookup(signal, gtk_widget_get_type());
  return id != 0 ? g_signal_add_emission_hook(id, 0, hook, nullptr, nullptr) : 0;
}

void RemoveHook(const char* signal, gulong hook) {
  if (hook != 0) g_signal_remove_emission_hook(g_signal_lookup(signal, gtk_widget_get_type()), hook);
}

// Whether the window is on the screen now: shown, with a native window.
bool OnScreen(wxTopLevelWindow& window) {
  auto* native = static_cast<_GtkWidget*>(static_cast<void*>(window.GetHandle()));
  return native != nullptr && gtk_widget_get_visible(native) != FALSE;
}

}  // namespace

CModalStacking::CModalStacking() {
  g_stacking = this;
  Register();
  m_mapHook = AddHook("map", WindowMapped);
  m_unmapHook = AddHook("unmap", WindowUnmapped);
  m_focusHook = AddHook("focus-in-event", WindowFocused);
  m_stateHook = AddHook("window-state-event", WindowStateChanged);
  m_unmapEventHook = AddHook("unmap-event", WindowLeftTheScreen);
  m_mapEventHook = AddHook("map-event", WindowCameOnTheScreen);
}

CModalStacking::~CModalStacking() {
  RemoveHook("map", m_mapHook);
  RemoveHook("unmap", m_unmapHook);
  RemoveHook("focus-in-event", m_focusHook);
  RemoveHook("window-state-event", m_stateHook);
  RemoveHook("unmap-event", m_unmapEventHook);
  RemoveHook("map-event", m_mapEventHook);
  Unregister();
  if (g_stacking == this) g_stacking = nullptr;
}

CModalStacking* CModalStacking::Get() { return g_stacking; }

int CModalStacking::Enter(wxDialog* dialog) {
  // Its owner is set when it is mapped: the toolkit gives it its own on the way there.
  // Once: a file chooser enters twice (its own ShowModal, then the dialog's), and would
  // otherwise be made transient for itself, which window managers ignore.
  const bool known = std::any_of(m_chain.begin(), m_chain.end(),
                                 [dialog](const Link& link) { return link.window.get() == dialog; });
  if (known) return wxID_NONE;
  Link link{dialog, false, false};
  // A dialog whatever it shows, before it comes on the screen (a native box has no window
  // yet, and is a dialog anyway).
  if (dialog->GetHandle() != nullptr && GetWindowKind(*dialog) == WindowKind::Normal) {
    SetWindowKind(*dialog, WindowKind::Dialog);
    link.madeDialog = true;
  }
  m_chain.push_back(link);
  return wxID_NONE;
}

void CModalStacking::Exit(wxDialog* dialog) {
  const auto at = std::find_if(m_chain.begin(), m_chain.end(),
                               [dialog](const Link& link) { return link.window.get() == dialog; });
  if (at != m_chain.end()) {
    // Hidden by now: the kind it had comes back for a later, modeless showing.
    if (at->madeDialog) SetWindowKind(*dialog, WindowKind::Normal);
    m_chain.erase(at);
  }
  // Its own owner is not written back: hidden, it is no window of the window manager's,
  // and shown modal again it gets the toolkit's owner anew on its way to the screen (the
  // toolkit's owner may be gone by now: a splash screen that a start-up question outlived).
  Prune();
  if (m_chain.empty()) m_together.Forget();
  Restack();
}

bool CModalStacking::TakeIntoChain(wxTopLevelWindow& window) {
  Link link{&window, true, false};
  const auto at =
      std::find_if(m_chain.begin(), m_chain.end(), [&window](const Link& known) { return known.window.get() == &window; });
  if (at != m_chain.end()) {
    link.madeDialog = at->madeDialog;
    m_chain.erase(at);
  }
  Prune();
  if (m_chain.empty()) {
    Release(link);
    return false;
  }
  if (!link.madeDialog && GetWindowKind(window) == WindowKind::Normal) {
    SetWindowKind(window, WindowKind::Dialog);
    link.madeDialog = true;
  }
  SetNativeOwner(window, m_chain.back().window.get());
  // The grab of a window already modal moves to the top of the toolkit's stack of grabs:
  // taken again, above the grab of the window it is now beside.
  SetModal(window, false);
  SetModal(window, true);
  m_chain.push_back(link);
  Restack();
  return true;
}

void CModalStacking::OnUnmapped(wxTopLevelWindow& window) {
  if (m_releasing) return;
  const auto at = std::find_if(m_chain.begin(), m_chain.end(),
                               [&window](const Link& link) { return link.beside && link.window.get() == &window; });
  if (at == m_chain.end()) return;
  // Closed or hidden: an ordinary window from now on, whenever it comes back. Changed only
  // once it is off the screen: as it goes it is still the transient of the window beneath,
  // which is where window managers hand the focus back. Changed at once, here inside the
  // toolkit's own hiding, its modal state would be cleared before the toolkit gives up the
  // window's input grab, which it does only for a window still modal after the unmap: the
  // hidden window would keep the program's grab, the clicks of the dialog beneath would go
  // nowhere, and a blocked window that the window manager activates (xfwm4 activates the
  // window clicked last) would not hand the activation on.
  Link closed = *at;
  m_chain.erase(at);
  Prune();
  Restack();
  wxTheApp->CallAfter([closed]() mutable {
    CModalStacking* stacking = Get();
    if (stacking == nullptr || !closed.window) return;
    // Taken into the chain again meanwhile: its owner and kind are the chain's now.
    const bool again = std::any_of(stacking->m_chain.begin(), stacking->m_chain.end(),
                                   [&closed](const Link& link) { return link.window.get() == closed.window.get(); });
    if (!again) stacking->Release(closed);
  });
}

void CModalStacking::OnScreenChanged(_GtkWindow* window, bool onScreen) {
  if (onScreen)
    m_together.Mapped(window);
  else
    m_together.Unmapped(window);
}

void CModalStacking::OnMinimisedChanged(_GtkWindow* window, bool minimised) {
  // The innermost window of the chain that is shown: the one that takes the keys (a
  // dialog that has entered but not yet shown is passed over: activating it would show it).
  _GtkWindow* taker = nullptr;
  bool running = false;
  for (const Link& link : m_chain) {
    wxTopLevelWindow* each = link.window.get();
    if (each == nullptr) continue;
    running = true;
    if (OnScreen(*each)) taker = reinterpret_cast<_GtkWindow*>(each->GetHandle());
  }
  if (!running) {
    m_together.Forget();
  } else if (minimised) {
    m_together.Minimised(window, taker);
  } else {
    m_together.Restored(window, taker);
  }
}

void CModalStacking::Prune() {
  std::erase_if(m_chain, [](const Link& link) { return !link.window; });
  // A window beside others needs a modal window beneath it. Released once out of the
  // chain: its release may take it off the screen and back, and the map restacks the chain.
  bool modalBeneath = false;
  std::vector<Link> alone;
  std::erase_if(m_chain, [&modalBeneath, &alone](const Link& link) {
    if (!link.beside) {
      modalBeneath = true;
      return false;
    }
    if (modalBeneath) return false;
    alone.push_back(link);
    return true;
  });
  for (Link& link : alone) Release(link);
}

void CModalStacking::Release(Link& link) {
  wxTopLevelWindow* window = link.window.get();
  if (window == nullptr) return;
  // Still on the screen when the dialogs beneath it ended without it: changed off the
  // screen, as the window manager may read a new kind only as it maps a window.
  const bool madeDialog = std::exchange(link.madeDialog, false);
  // Its leaving the screen for the change is no closing (OnUnmapped).
  const bool releasing = std::exchange(m_releasing, true);
  ChangeOffTheScreen(*window, [window, madeDialog] {
    SetModal(*window, false);
    SetNativeOwner(*window, nullptr);
    if (madeDialog) SetWindowKind(*window, WindowKind::Normal);
  });
  m_releasing = releasing;
}

void CModalStacking::Restack() {
  // Written at every map where it changed: a dialog shown modal once more gets the
  // toolkit's owner again on its way to the screen.
  wxTopLevelWindow* below = nullptr;  // null: the whole window group
  for (const Link& link : m_chain) {
    wxTopLevelWindow* window = link.window.get();
    if (window == nullptr || !OnScreen(*window)) continue;
    // A window beside the others has the toolkit's owner too, which the toolkit would
    // otherwise write back over this one when its former owner goes.
    if (link.beside && below != nullptr) SetNativeOwner(*window, below);
    KeepAbove(*window, below);
    below = window;
  }
}
