// A window that takes input beside running modal dialogs; see BesideModalDialog.h.
#include "Quillora/gui/base/BesideModalDialog.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/NativeWindow.h"

namespace {

// The innermost modal dialog that runs now; null when none does.
wxDialog* WaitingDialog() {
  auto* dialog = wxDynamicCast(GetLastActivePopup(), wxDialog);
  return dialog != nullptr && dialog->IsModal() ? dialog : nullptr;
}

}  // namespace

void ShowBesideModalDialog(wxTopLevelWindow& window) {
  // Set up once per window. The toolkit ignores the close box of an ordinary window while
  // a modal dialog runs; a window marked as dialog-like is closed by it.
  if ((window.GetExtraStyle() & wxTOPLEVEL_EX_DIALOG) == 0) {
    window.SetExtraStyle(window.GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
    // A grab holds only within its window group: in a group of its own the window takes
    // its input whichever dialogs wait. Giving a dialog's grab up instead would not do:
    // the grab beneath it, of the dialog that opened it, would take the input over.
    PutIntoWindowGroupOfItsOwn(window);
  }
  wxDialog* waiting = WaitingDialog();
  if (waiting != nullptr && waiting != &window) window.Enable();
  // Above the dialog it was opened from, as the window manager keeps a dialog's own
  // windows; with no dialog it is an ordinary window again.
  wxDialog* owner = waiting != &window ? waiting : nullptr;
  SetNativeOwner(window, owner);
  window.Show();
  if (window.IsIconized()) window.Restore();
  // Modal for that dialog in the window manager's eyes alone (its input is not held back):
  // kept above the dialog also when a click on the dialogs beneath raises their chain,
  // where an ordinary window of the dialog's would go under the modal ones, and a click
  // on the dialog brings it forward rather than leaving it hidden.
  SetModalHint(window, owner != nullptr);
  window.Raise();
}
