// What the windowing toolkit under wxWidgets (GTK 3) can do for a top-level window and
// wxWidgets does not offer: its input grouping, its owner for the window manager, and its
// kind. Each does nothing for a window that has no native window (yet). GUI thread only.
// (A dialog's GTK handle is the native dialog itself, message boxes and file choosers too.)
#pragma once

class wxTopLevelWindow;

// Puts the window into a window group of its own: no other window's input grab (a modal
// dialog's) keeps input from it any more. Once per window.
void PutIntoWindowGroupOfItsOwn(wxTopLevelWindow& window);

// Makes the window transient for the owner (the window manager keeps it above the owner
// and counts it as one of the owner's windows); a null owner makes it stand alone.
void SetNativeOwner(wxTopLevelWindow& window, wxTopLevelWindow* owner);

// The window manager's owner of a window that has come on the screen, set apart from the
// toolkit's own idea of its owner (which stays; the toolkit writes it anew only when it is
// given an owner again): makes the window transient for the given one, or with null for
// the program's whole window group (WM_TRANSIENT_FOR the root window, which window
// managers read as the window-manager hints describe: kept above every window of the
// group that is not itself so kept). Nothing before the window was first shown.
void KeepAbove(wxTopLevelWindow& window, wxTopLevelWindow* owner);

// Tells the window manager whether the window is modal for its owner (_NET_WM_STATE_MODAL):
// it keeps such a window above the owner and its other windows, and gives it the focus
// that a click on them asks for. A hint only: no input is held back by it.
void SetModalHint(wxTopLevelWindow& window, bool modal);

// Gives the window the normal window type, whatever class it is made of: the window
// manager stacks it like a document window rather than as a dialog. Before it is shown.
void SetNormalWindowType(wxTopLevelWindow& window);
