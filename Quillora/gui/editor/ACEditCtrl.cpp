// Inline completion of a one-line edit box.
#include "Quillora/gui/editor/ACEditCtrl.h"

#include "Quillora/gui/base/WxText.h"

CACEditCtrl::CACEditCtrl(wxWindow* parent, wxWindowID id, const wxString& value)
    : wxTextCtrl(parent, id, value) {
  Bind(wxEVT_TEXT, &CACEditCtrl::OnText, this);
  Bind(wxEVT_KEY_DOWN, &CACEditCtrl::OnKeyDown, this);
}

void CACEditCtrl::OnText(wxCommandEvent& event) {
  // The parent sees every change, the completion's own included (it arrives busy).
  event.Skip();
  if (m_busy || m_suppress) return;
  // The toolkit places the caret after the typed character once this event is over, which
  // would undo a selection made now: the completion runs right after.
  CallAfter(&CACEditCtrl::Complete);
}

void CACEditCtrl::Complete() {
  if (m_busy || m_suppress) return;
  const std::string typed = ToUtf8(GetValue());
  const std::string* entry = m_entries.Complete(typed);
  if (entry == nullptr || *entry == typed) return;
  m_busy = true;
  long caret = 0, end = 0;
  GetSelection(&caret, &end);
  // ChangeValue sends no text event; the completed tail is selected from the caret on.
  ChangeValue(ToWxString(*entry));
  // (No ShowPosition: on a one-line box it moves the caret and drops the selection.)
  SetSelection(caret, GetLastPosition());
  m_busy = false;
}

void CACEditCtrl::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  m_suppress = key == WXK_BACK || key == WXK_DELETE || key == WXK_NUMPAD_DELETE;
  event.Skip();
}
