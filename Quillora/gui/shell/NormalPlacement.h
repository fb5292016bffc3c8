// CNormalPlacement: where a top-level window is, and how large, when it is shown normally:
// the place it keeps while maximised or minimised, returns to when restored, and leaves
// for the next start.
//
// The toolkit maps a new window at a tiny size before it takes the size it was given, and
// the window manager's answers to the move and the resize come later: so the normal place
// is noted only once the window's events have settled (at idle time), and not while a
// window placed for another state is on its way there. The place is the frame's corner as
// the window manager has it (FramePlace), never the client's. GUI thread only.
#pragma once

#include <wx/gdicmn.h>

class wxIdleEvent;
class wxMoveEvent;
class wxSizeEvent;
class wxTopLevelWindow;

class CNormalPlacement {
 public:
  // Follows the window's moves, sizes and states; lives as long as the window.
  explicit CNormalPlacement(wxTopLevelWindow& window);
  ~CNormalPlacement();
  CNormalPlacement(const CNormalPlacement&) = delete;
  CNormalPlacement& operator=(const CNormalPlacement&) = delete;

  // The window was just given this normal place; with toOtherState it goes on to be
  // maximised or minimised, and nothing it shows until it is there counts as normal.
  void Placed(const wxRect& place, bool toOtherState);
  // The normal place now; empty until the window was placed.
  wxRect Current() const;

 private:
  void OnSize(wxSizeEvent& event);
  void OnMove(wxMoveEvent& event);
  void OnIdle(wxIdleEvent& event);

  wxTopLevelWindow& m_window;
  wxRect m_normal;
  bool m_moved = false;         // a move or resize since the last idle time
  bool m_settling = false;  // placed for another state, not yet in it
};
