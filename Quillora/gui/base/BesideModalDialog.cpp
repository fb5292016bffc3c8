// A window beside running modal dialogs; see BesideModalDialog.h.
#include "Quillora/gui/base/BesideModalDialog.h"

#include <wx/toplevel.h>

#include "Quillora/gui/base/ModalStacking.h"
#include "Quillora/gui/base/NativeWindow.h"

void ShowBesideModalDialog(wxTopLevelWindow& window) {
  // The toolkit ignores the close box of an ordinary window while a modal dialog runs; a
  // window marked as dialog-like is closed by it.
  window.SetExtraStyle(window.GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
  CModalStacking* stacking = CModalStacking::Get();
  // A window on the screen already (help open from the main window, asked for again in
  // Prospect Properties) is taken into the chain off the screen: openbox left it under that
  // dialog, active, however often it was raised or activated.
  bool taken = false;
  if (stacking != nullptr) ChangeOffTheScreen(window, [&] { taken = stacking->TakeIntoChain(window); });
  // A window open when the dialog began was disabled by it.
  if (taken) window.Enable();
  window.Show();
  if (window.IsIconized()) window.Restore();
  window.Raise();
}
