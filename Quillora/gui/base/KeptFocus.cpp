// The keyboard focus of every top-level window, kept across a time they are disabled.
#include "Quillora/gui/base/KeptFocus.h"

#include <algorithm>

#include <glib-object.h>

#include <wx/toplevel.h>

namespace {

// The toolkit's widgets of a control that can hold the focus: the inner one a control
// gives it to, the drawing area of the toolkit's own windows, and the outer widget.
std::vector<GObject*> FocusWidgets(wxWindow& control) {
  std::vector<GObject*> widgets;
  for (GtkWidget* widget : {control.m_focusWidget, control.m_wxwindow, control.m_widget}) {
    if (widget != nullptr) widgets.push_back(G_OBJECT(widget));
  }
  return widgets;
}

// Whether the widget is its window's focus widget, active window or not.
bool IsFocusOfItsWindow(GObject* widget) {
  gboolean focus = FALSE;
  g_object_get(widget, "is-focus", &focus, nullptr);
  return focus != FALSE;
}

// The control of the window (a top-level window's own children, not other top-level
// windows) whose widget is the window's focus widget.
bool FindFocused(wxWindow& window, wxWindow** control, GObject** widget) {
  for (GObject* candidate : FocusWidgets(window)) {
    if (IsFocusOfItsWindow(candidate)) {
      *control = &window;
      *widget = candidate;
      return true;
    }
  }
  for (wxWindow* child : window.GetChildren()) {
    if (!child->IsTopLevel() && FindFocused(*child, control, widget)) return true;
  }
  return false;
}

}  // namespace

CKeptFocus::CKeptFocus() {
  for (wxWindow* top : wxTopLevelWindows) {
    if (!top->IsShown() || top->IsBeingDeleted()) continue;
    wxWindow* control = nullptr;
    GObject* widget = nullptr;
    if (FindFocused(*top, &control, &widget)) m_kept.push_back({control, widget});
  }
}

void CKeptFocus::Restore() const {
  for (const Kept& kept : m_kept) {
    wxWindow* control = kept.control.get();
    // The widget belongs to the control, so it lives as long as the control does; a
    // control that was made again in between no longer has it among its widgets.
    if (control == nullptr || control->IsBeingDeleted() || !control->IsEnabled()) continue;
    const std::vector<GObject*> widgets = FocusWidgets(*control);
    if (std::find(widgets.begin(), widgets.end(), kept.widget) == widgets.end()) continue;
    auto* widget = static_cast<GObject*>(kept.widget);
    if (!IsFocusOfItsWindow(widget)) g_object_set(widget, "is-focus", TRUE, nullptr);
  }
}
