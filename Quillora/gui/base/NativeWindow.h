// What the windowing toolkit under wxWidgets (GTK 3) can do for a top-level window and
// wxWidgets does not offer: its input grouping, its owner for the window manager, and its
// kind. Each does nothing for a window that has no native window (yet). GUI thread only.
#pragma once

class wxTopLevelWindow;

// Puts the window into a window group of its own: no other window's input grab (a modal
// dialog's) keeps input from it any more. Once per window.
void PutIntoWindowGroupOfItsOwn(wxTopLevelWindow& window);

// Makes the window transient for the owner (the window manager keeps it above the owner
// and counts it as one of the owner's windows); a null owner makes it stand alone.
void SetNativeOwner(wxTopLevelWindow& window, wxTopLevelWindow* owner);

// Gives the window the normal window type, whatever class it is made of: the window
// manager stacks it like a document window rather than as a dialog. Before it is shown.
void SetNormalWindowType(wxTopLevelWindow& window);
