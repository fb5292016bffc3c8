// A window beside running modal dialogs; see BesideModalDialog.h.
#include "Quillora/gui/base/BesideModalDialog.h"

#include <wx/toplevel.h>

#include "Quillora/gui/base/ModalStacking.h"

void ShowBesideModalDialog(wxTopLevelWindow& window) {
  // The toolkit ignores the close box of an ordinary window while a modal dialog runs; a
  // window marked as dialog-like is closed by it.
  window.SetExtraStyle(window.GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
  CModalStacking* stacking = CModalStacking::Get();
  if (window.IsShown()) window.Hide();
  // A window open when the dialog began was disabled by it.
  if (stacking != nullptr && stacking->TakeIntoChain(window)) window.Enable();
  window.Show();
  if (window.IsIconized()) window.Restore();
  window.Raise();
}
