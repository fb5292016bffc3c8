// A window that takes input beside a running modal dialog; see BesideModalDialog.h.
#include "Quillora/gui/base/BesideModalDialog.h"

#include <algorithm>
#include <map>

#include <glib-object.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "Quillora/gui/base/GuiApp.h"

namespace {

GObject* Native(wxWindow& window) { return static_cast<GObject*>(static_cast<void*>(window.GetHandle())); }

// GTK's "modal" of the dialog's window: whether it holds the input grab.
void SetGrab(wxDialog& dialog, bool grab) {
  GObject* native = Native(dialog);
  if (native == nullptr || g_object_class_find_property(G_OBJECT_GET_CLASS(native), "modal") == nullptr) return;
  g_object_set(native, "modal", grab ? TRUE : FALSE, nullptr);
}

// The innermost modal dialog that runs now; null when none does.
wxDialog* WaitingDialog() {
  auto* dialog = wxDynamicCast(GetLastActivePopup(), wxDialog);
  return dialog != nullptr && dialog->IsModal() ? dialog : nullptr;
}

// For each window shown beside a dialog, the dialog that gave up its grab for it.
std::map<wxTopLevelWindow*, wxWeakRef<wxDialog>>& GaveUpTheirGrab() {
  static std::map<wxTopLevelWindow*, wxWeakRef<wxDialog>> windows;  // GUI thread only
  return windows;
}

// The window is hidden or goes: the dialog that gave up its grab for it takes it back.
void GiveGrabBack(wxTopLevelWindow* window) {
  const auto found = GaveUpTheirGrab().find(window);
  if (found == GaveUpTheirGrab().end()) return;
  const wxWeakRef<wxDialog> dialog = found->second;
  GaveUpTheirGrab().erase(found);
  // Not while another window still works beside it; and only the innermost dialog may
  // hold the grab: one that has opened another dialog since (whose grab is on top now)
  // waits for that one to end first.
  const auto besideIt = [&dialog](const auto& entry) { return entry.second == dialog; };
  if (std::any_of(GaveUpTheirGrab().begin(), GaveUpTheirGrab().end(), besideIt)) return;
  if (dialog && dialog->IsModal() && WaitingDialog() == dialog.get()) SetGrab(*dialog, true);
}

}  // namespace

void ShowBesideModalDialog(wxTopLevelWindow& window) {
  // The toolkit ignores the close box of an ordinary window while a modal dialog runs;
  // a window marked as dialog-like is closed by it. Set up once per window.
  if ((window.GetExtraStyle() & wxTOPLEVEL_EX_DIALOG) == 0) {
    window.SetExtraStyle(window.GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
    window.Bind(wxEVT_SHOW, [&window](wxShowEvent& event) {
      event.Skip();
      if (!event.IsShown()) GiveGrabBack(&window);
    });
    window.Bind(wxEVT_DESTROY, [&window](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() == &window) GiveGrabBack(&window);
    });
  }
  wxDialog* waiting = WaitingDialog();
  if (waiting != nullptr && waiting != &window) {
    window.Enable();
    SetGrab(*waiting, false);
    GaveUpTheirGrab().emplace(&window, waiting);  // the first one, when several gave it up
  }
  window.Show();
  if (window.IsIconized()) window.Restore();
  window.Raise();
}
