// Where a message editor opens while another one is open: cascaded, as document windows
// are. The new editor keeps its own size and goes one step right and down from the frame
// of the editor shown last, so that the title bars of those beneath stay in sight; where
// that place would reach past the right or bottom edge of the screen's work area, the
// cascade starts again at the work area's top left corner. Pure geometry.
#pragma once

#include <wx/gdicmn.h>

// lastFrame: the frame (title bar and borders included) of the editor shown last; step:
// the height of its title bar, the way down and to the right.
wxRect CascadedEditorPlace(const wxRect& lastFrame, int step, const wxSize& size, const wxRect& workArea);
