// Windows of their own that the user opens from inside a modal dialog: the event viewer
// from the options' "View Log...", a help page from a dialog's Help button or F1, at any
// depth of dialogs that opened dialogs.
//
// A modal dialog holds the toolkit's input grab, which sends every click and key of the
// program's other windows to the dialog: a window opened from it would show, lie over the
// dialog and take no input. ShowBesideModalDialog shows (or brings forward) such a window
// so that it works while dialogs wait: the window is put into a window group of its own,
// which no dialog's grab reaches, and enabled (a dialog that opened while it was shown
// disabled it). Every dialog keeps its grab as it is: the innermost one goes on taking the
// input of the program's other windows, and the ones beneath it stay blocked, so closing
// the window leaves input with the same dialog as before. The window is kept above the
// innermost dialog (transient for it, and marked modal for it to the window manager only,
// so that it stays above whichever window of the chain of dialogs the user clicks, and a
// click on the dialog brings it forward) and its close box works while dialogs run.
// Without a modal dialog it is a plain Show and Raise. GUI thread only.
#pragma once

class wxTopLevelWindow;

void ShowBesideModalDialog(wxTopLevelWindow& window);
