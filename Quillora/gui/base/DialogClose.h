// Ending a dialog from outside its own buttons.
//
// CloseDialogWith ends a dialog with a result whether it runs modally or, as in the window
// tests that drive a dialog which the testing hook stands in for, is merely shown.
//
// CancelRunningDialog answers a dialog that waits modally as its Cancel would: the
// program's own dialogs get the close request that their close box sends (a sheet tells
// its pages, a question gives its Esc answer) and end with Cancel when they keep running
// anyway; the toolkit's native boxes (the message box), which run a loop of their own,
// are given the cancel response.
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

void CancelRunningDialog(wxDialog& dialog);
