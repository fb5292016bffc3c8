// Where a top-level window's frame is: the corner of the window manager's frame around
// it (title bar and borders included), as the window manager has it now.
//
// The toolkit works the frame's corner out of the client's place and a cache of frame
// sizes that it shares between all windows with the same kind of decoration; a dialog
// that came and went (a modal box, a wait window) can leave that cache at another
// window's frame, or empty, and the toolkit then reports the client's corner for the
// frame's. FramePlace asks the window system for this window's own frame instead. GUI
// thread only.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// The frame's corner on the screen with the toolkit's size of the window; the toolkit's
// rectangle (GetRect) as it stands while the window is not shown, or minimised.
wxRect FramePlace(wxTopLevelWindow& window);
