// CAnchorLayout: keeps controls of a resizable window at fixed distances from the
// parent's right edge, its bottom edge, or both, by moving or by stretching them.
//
// A window registers its controls once, when it is built, and applies the layout then and
// in each size event. Each control's rectangle and margins are measured when it is
// registered; every application starts again from that rectangle, so applying twice gives
// what applying once gives. A control destroyed since is skipped. GUI thread only.
//
// Flags: kAnchorRight keeps the right margin (the control moves sideways), with
// kAnchorStretchX the left edge stays and the control is stretched instead; kAnchorBottom
// and kAnchorStretchY do the same vertically. A stretch flag alone changes nothing.
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

inline constexpr int kAnchorStretchX = 1;
inline constexpr int kAnchorStretchY = 2;
inline constexpr int kAnchorRight = 4;
inline constexpr int kAnchorBottom = 8;

class CAnchorLayout {
 public:
  // Margins measured from the control's own rectangle.
  void AddAnchor(wxWindow* control, int flags);
  // Rectangle and margins of placeholder; when it is another window, the control is moved
  // into the placeholder's rectangle at once.
  void AddAnchorAt(wxWindow* control, int flags, wxWindow* placeholder);
  // AddAnchorAt with the child of the control's parent that has itemId; nothing when the
  // parent has no such child.
  void AddAnchorAtItem(wxWindow* control, int flags, wxWindowID itemId);

  // Applies every anchor in registration order, then repaints window when invalidate is set.
  void ApplyAll(bool invalidate, wxWindow* window);

  size_t GetAnchorCount() const { return m_anchors.size(); }

 private:
  struct Anchor {
    wxWeakRef<wxWindow> control;
    int flags;
    int rightMargin;
    int bottomMargin;
    wxRect rect;
  };
  static void Apply(const Anchor& anchor);

  std::vector<Anchor> m_anchors;
};
