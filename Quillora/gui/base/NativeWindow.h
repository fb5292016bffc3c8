// What the windowing toolkit under wxWidgets (GTK 3) can do for a top-level window and
// wxWidgets does not offer: its owner and its kind for the window manager, and the
// toolkit's own modality. Each does nothing for a window that has no native window (yet).
// GUI thread only. (A dialog's GTK handle is the native dialog itself, message boxes and
// file choosers too.)
#pragma once

#include <functional>

class wxTopLevelWindow;

// Makes the window transient for the owner (the window manager keeps it above the owner
// and counts it as one of the owner's windows); a null owner makes it stand alone. The
// toolkit keeps this owner and writes it again whenever the window comes on the screen.
void SetNativeOwner(wxTopLevelWindow& window, wxTopLevelWindow* owner);

// The window manager's owner of a window that has come on the screen, set apart from the
// toolkit's own idea of its owner (which stays; the toolkit writes it anew only when it is
// given an owner again): makes the window transient for the given one, or with null for
// the program's whole window group (WM_TRANSIENT_FOR the root window, which window
// managers read as the window-manager hints describe: kept above every window of the
// group that is not itself so kept; metacity reads the root window as no owner at all, and
// keeps a dialog without an owner above the group's other windows). Written only when it
// changes: it is written at every map of a window of the program, and each write is a
// change that the window manager handles anew. Nothing before the window was first shown.
void KeepAbove(wxTopLevelWindow& window, wxTopLevelWindow* owner);

// The kinds of window the window manager tells apart for the program's windows.
enum class WindowKind { Normal, Dialog };

// The window manager's type of the window, whatever class it is made of: a document window
// (_NET_WM_WINDOW_TYPE_NORMAL) or a dialog. Set it before the window comes on the screen:
// a window manager need not read a new type of a window it manages already.
void SetWindowKind(wxTopLevelWindow& window, WindowKind kind);
WindowKind GetWindowKind(wxTopLevelWindow& window);

// The toolkit's modality of a window that is not run modal by wxWidgets: while modal and
// shown it holds the input grab of its window group (the keys of every other window of the
// group come to it, their clicks go nowhere, and the grab of a modal window beneath it
// waits until it ends: the toolkit stacks the grabs), and the window manager is told that
// it is modal for its owner (_NET_WM_STATE_MODAL). Hiding the window gives the grab up.
void SetModal(wxTopLevelWindow& window, bool modal);

// Takes a window that is on the screen off it, makes the change and puts it back where it
// was, as the toolkit's own: the window manager reads the window's hints anew as it maps it
// (openbox reads neither a new owner nor a new kind of a window it manages already), and
// the program's own idea of the window (shown all the while: no show or hide event) stays.
// A window not on the screen gets the change alone.
void ChangeOffTheScreen(wxTopLevelWindow& window, const std::function<void()>& change);
