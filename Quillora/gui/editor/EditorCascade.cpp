// The cascade of message editors (see EditorCascade.h).
#include "Quillora/gui/editor/EditorCascade.h"

wxRect CascadedEditorPlace(const wxRect& lastFrame, int step, const wxSize& size, const wxRect& workArea) {
  const wxRect next(lastFrame.GetTopLeft() + wxPoint(step, step), size);
  if (workArea.Contains(next)) return next;
  return wxRect(workArea.GetTopLeft(), size);
}
