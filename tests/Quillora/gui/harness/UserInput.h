// Input as the user gives it: the pointer moved onto a control and clicked, keys typed,
// through the X server (wxUIActionSimulator), so the toolkit's own handling of the click
// or key runs as it does for a person. The window must be shown and on top.
#pragma once

#include <optional>
#include <string>

#include <wx/bookctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "tests/Quillora/gui/harness/GuiTest.h"

namespace gui_test {

// Raises the window's top-level window and waits until its pending drawing is done.
inline void BringToFront(wxWindow* window) {
  wxWindow* top = wxGetTopLevelParent(window);
  top->Raise();
  Pump(100);
}

// A left click at a point of the window (its client coordinates).
inline void ClickAt(wxWindow* window, const wxPoint& where) {
  BringToFront(window);
  wxUIActionSimulator mouse;
  mouse.MouseMove(window->ClientToScreen(where));
  Pump(30);
  mouse.MouseClick();
  Pump(100);
}

// A left click in the middle of the window.
inline void ClickOn(wxWindow* window) {
  const wxSize size = window->GetClientSize();
  ClickAt(window, wxPoint(size.x / 2, size.y / 2));
}

// Types the text into whatever has the focus.
inline void Type(const std::string& text) {
  wxUIActionSimulator keys;
  keys.Text(text.c_str());
  Pump(100);
}

// One key, with modifiers (wxMOD_CONTROL, ...).
inline void Press(int key, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator keys;
  keys.Char(key, modifiers);
  Pump(100);
}

// A point on the tab of the book's page, found by asking the book what lies where along
// its top; nullopt when no point of that row hits the tab.
inline std::optional<wxPoint> FindTab(wxBookCtrlBase* book, size_t index) {
  const wxSize size = book->GetClientSize();
  for (int y = 2; y < 60 && y < size.y; y += 3) {
    for (int x = 2; x < size.x; x += 3) {
      long flags = 0;
      if (book->HitTest(wxPoint(x, y), &flags) == static_cast<int>(index)) return wxPoint(x + 4, y + 2);
    }
  }
  return std::nullopt;
}

// Clicks the tab of the page; false when the tab cannot be found.
inline bool ClickTab(wxBookCtrlBase* book, size_t index) {
  const std::optional<wxPoint> tab = FindTab(book, index);
  if (!tab) return false;
  ClickAt(book, *tab);
  return true;
}

}  // namespace gui_test
