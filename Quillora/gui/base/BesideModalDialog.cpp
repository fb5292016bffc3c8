// A window beside running modal dialogs; see BesideModalDialog.h.
#include "Quillora/gui/base/BesideModalDialog.h"

#include <wx/toplevel.h>

#include "Quillora/gui/base/ModalStacking.h"

void ShowBesideModalDialog(wxTopLevelWindow& window) {
  // The toolkit ignores the close box of an ordinary window while a modal dialog runs; a
  // window marked as dialog-like is closed by it.
  window.SetExtraStyle(window.GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
  CModalStacking* stacking = CModalStacking::Get();
  // A window on the screen already is shown anew: openbox keeps a window that gets an
  // owner, a kind and a modal state while it is on the screen where it was (a help window
  // open from the main window, asked for again in Prospect Properties, stayed under that
  // dialog, active, however often it was raised or activated), while every window manager
  // reads all three as it maps a window. The toolkit shows it again where it was.
  if (window.IsShown()) window.Hide();
  // A window open when the dialog began was disabled by it.
  if (stacking != nullptr && stacking->TakeIntoChain(window)) window.Enable();
  window.Show();
  if (window.IsIconized()) window.Restore();
  window.Raise();
}
