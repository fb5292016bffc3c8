// CMessageEdit: the text box of a plain-text message body. Whatever the clipboard holds,
// Ctrl+V and Paste insert only its plain text; Ctrl+Shift+V and other keys are the box's
// own. A right click opens Undo, Cut, Copy, Paste and Delete for the selection as it is
// (the click does not move the caret). A replacement of the selection is one undo step.
#pragma once

#include <memory>

#include <wx/menu.h>
#include <wx/richtext/richtextctrl.h>

class CMessageEdit : public wxRichTextCtrl {
 public:
  CMessageEdit(wxWindow* parent, wxWindowID id);

  // Replaces the selection (or inserts at the caret) in one undo step.
  void ReplaceSelectionWith(const wxString& text);
  // The clipboard's plain text over the selection; false when it holds none.
  bool PastePlainText();
  bool HasSelectedText() const;

  // The right-click menu, its items enabled for the current state.
  std::unique_ptr<wxMenu> MakeContextMenu();

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnMenuCommand(wxCommandEvent& event);
};
