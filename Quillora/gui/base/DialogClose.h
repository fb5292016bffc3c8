// Ends a dialog with a result whether it runs modally or, as in the window tests that
// drive a dialog which the testing hook stands in for, is merely shown.
#pragma once

#include <wx/dialog.h>

inline void CloseDialogWith(wxDialog& dialog, int result) {
  if (dialog.IsModal()) {
    dialog.EndModal(result);
  } else {
    dialog.SetReturnCode(result);
    dialog.Hide();
  }
}
