// Waiting until the window system has put a window on the screen.
//
// A top-level window that was just shown is mapped later: the toolkit may hold the first
// showing back until it knows the window manager's frame, and the window manager maps it
// when it has placed it. A dialog shown over a window that is not yet there is not kept
// above it (the window manager cannot know the owner yet) and is not centred on where the
// owner ends up. WaitUntilOnScreen, called right after a window's first Show, keeps the
// events flowing until the window is mapped; false when it was not within the limit (a
// window that is not shown, or is minimised, is never mapped). GUI thread only.
#pragma once

#include <chrono>

class wxTopLevelWindow;
class wxRect;

bool WaitUntilOnScreen(wxTopLevelWindow& window, std::chrono::milliseconds limit);

// After the window was moved and sized to place on the screen: keeps the events flowing
// until the window manager has answered with that place (its configure notice leaves
// the window's rectangle at place), so that a state asked for next (maximised) does not
// overtake the move and leave the window manager remembering the size the window had
// before. False when that did not happen within the limit. GUI thread only.
bool WaitUntilPlaced(wxTopLevelWindow& window, const wxRect& place, std::chrono::milliseconds limit);
