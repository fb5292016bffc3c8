// Windows of their own that the user opens from inside a modal dialog: the event viewer
// from the options' "View Log...", a help page from a dialog's Help button or F1, at any
// depth of dialogs that opened dialogs.
//
// ShowBesideModalDialog shows (or brings forward) such a window. While a modal dialog runs
// the window becomes the innermost window of the modal chain (CModalStacking::TakeIntoChain):
// a dialog for the window manager, above the dialog it was opened from, holding the input
// until it is closed, after which that dialog takes the keys again. A window that was open
// already (help asked for from the main window before) is taken into the chain the same
// way and raised. Its close box works while dialogs run. Without a modal dialog it is an
// ordinary window again (normal kind, no owner, not modal), shown and raised. GUI thread
// only.
#pragma once

class wxTopLevelWindow;

void ShowBesideModalDialog(wxTopLevelWindow& window);
