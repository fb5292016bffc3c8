// Anchored controls of resizable windows.
#include "Quillora/gui/controls/AnchorLayout.h"

#include <algorithm>

void CAnchorLayout::AddAnchor(wxWindow* control, int flags) { AddAnchorAt(control, flags, control); }

void CAnchorLayout::AddAnchorAt(wxWindow* control, int flags, wxWindow* placeholder) {
  wxWindow* parent = placeholder->GetParent();
  // A child's rectangle is already in its parent's client coordinates.
  const wxRect rect = placeholder->GetRect();
  const wxSize client = parent != nullptr ? parent->GetClientSize() : wxSize();
  Anchor anchor{control, flags, 0, 0, rect};
  if ((flags & kAnchorBottom) != 0) anchor.bottomMargin = client.y - (rect.GetBottom() + 1);
  if ((flags & kAnchorRight) != 0) anchor.rightMargin = client.x - (rect.GetRight() + 1);
  if (placeholder != control) control->SetSize(rect);
  m_anchors.push_back(anchor);
}

void CAnchorLayout::AddAnchorAtItem(wxWindow* control, int flags, wxWindowID itemId) {
  wxWindow* parent = control->GetParent();
  wxWindow* placeholder = parent != nullptr ? parent->FindWindow(itemId) : nullptr;
  // FindWindow also finds the parent itself and grandchildren: only a direct child counts.
  if (placeholder == nullptr || placeholder->GetParent() != parent) return;
  AddAnchorAt(control, flags, placeholder);
}

void CAnchorLayout::Apply(const Anchor& anchor) {
  wxWindow* control = anchor.control.get();
  if (control == nullptr) return;
  wxWindow* parent = control->GetParent();
  const wxSize client = parent != nullptr ? parent->GetClientSize() : wxSize();
  wxRect rect = anchor.rect;
  if ((anchor.flags & kAnchorBottom) != 0) {
    const int bottom = client.y - anchor.bottomMargin;  // one past the last row
    if ((anchor.flags & kAnchorStretchY) != 0) {
      rect.height = bottom - rect.y;
    } else {
      rect.y = bottom - rect.height;
    }
  }
  if ((anchor.flags & kAnchorRight) != 0) {
    const int right = client.x - anchor.rightMargin;
    if ((anchor.flags & kAnchorStretchX) != 0) {
      rect.width = right - rect.x;
    } else {
      rect.x = right - rect.width;
    }
  }
  // A parent smaller than the margins leaves an empty control, never a negative size.
  rect.width = std::max(rect.width, 0);
  rect.height = std::max(rect.height, 0);
  const bool frozen = control->IsShown();
  if (frozen) control->Freeze();
  control->SetSize(rect, wxSIZE_ALLOW_MINUS_ONE);
  if (frozen) control->Thaw();
}

void CAnchorLayout::ApplyAll(bool invalidate, wxWindow* window) {
  for (const Anchor& anchor : m_anchors) Apply(anchor);
  if (invalidate && window != nullptr) window->Refresh(true);
}
