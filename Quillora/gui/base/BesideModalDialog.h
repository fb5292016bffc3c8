// Windows of their own that the user opens from inside a modal dialog: the event viewer
// from the options' "View Log...", a help page from a dialog's Help button or F1.
//
// A modal dialog holds the toolkit's input grab, which sends every click and key of the
// program's other windows to the dialog: a window opened from it would show, lie over the
// dialog and take no input, and the dialog that waits for the user could not be reached.
// ShowBesideModalDialog shows (or brings forward) such a window so that it works while
// the dialog is open: the window is enabled (a dialog that opened while it was shown
// disabled it), the innermost running modal dialog gives up the toolkit's grab (it still
// runs its loop and keeps the windows beneath it disabled, so the rest of the program
// stays blocked), and the window's close box works while dialogs run. Both can then be
// used, each raised by a click. When the window is hidden again and that dialog is still
// the innermost one, the dialog takes its grab back. Without a modal dialog it is a plain
// Show and Raise. GUI thread only.
#pragma once

class wxTopLevelWindow;

void ShowBesideModalDialog(wxTopLevelWindow& window);
