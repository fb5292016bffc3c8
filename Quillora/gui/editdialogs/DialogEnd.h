// Ending one of these dialogs with a code, modal or not: a dialog shown without its modal
// loop (or not shown at all) still records the code, which the toolkit's own ending
// leaves unset there.
#pragma once

#include <wx/dialog.h>

inline void EndDialogWithCode(wxDialog& dialog, int code) {
  if (dialog.IsModal()) {
    dialog.EndModal(code);
  } else {
    dialog.SetReturnCode(code);
    dialog.Hide();
  }
}
