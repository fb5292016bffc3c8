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

bool WaitUntilOnScreen(wxTopLevelWindow& window, std::chrono::milliseconds limit);
