// The plain-text body box.
#include "Quillora/gui/editor/MessageEdit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

// Keeps pasting into the plain-text body box down to text alone, whatever formats the clipboard
// offers. Ctrl+V, the box's own paste command and the popup menu all end in PastePlainText, which
// reads the clipboard and hands the text to ReplaceSelectionWith. That method deletes the
// selection and writes the new text inside one undo batch. The same selection test decides which
// menu items are enabled and whether there is something to delete first.
CMessageEdit::CMessageEdit(wxWindow* parent, wxWindowID id)
    : wxRichTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize,
                     wxRE_MULTILINE | wxVSCROLL | wxWANTS_CHARS | wxBORDER_THEME) {
  Bind(wxEVT_KEY_DOWN, &CMessageEdit::OnKeyDown, this);
  Bind(wxEVT_RIGHT_DOWN, &CMessageEdit::OnRightDown, this);
  // The box's own Paste (menu or accelerator) inserts plain text too.
  Bind(wxEVT_MENU, &CMessageEdit::OnMenuCommand, this, wxID_PASTE);
}

bool CMessageEdit::HasSelectedText() const {
  long from = 0, to = 0;
  GetSelection(&from, &to);
  // An equal pair, such as 5 and 5, means that nothing is selected; the second test also turns
  // down negative positions.
  return from != to && from >= 0;
}

void CMessageEdit::ReplaceSelectionWith(const wxString& text) {
  BeginBatchUndo(_("Insert"));
  // WriteText inserts at the caret and leaves a selection in place: delete it first.
  if (HasSelectedText()) DeleteSelection();
  WriteText(text);
  EndBatchUndo();
}

bool CMessageEdit::PastePlainText() {
  wxString text;
  {
    // The locker holds the clipboard open only within this block, so it is released before the
    // text is edited.
    wxClipboardLocker locker;
    if (!locker) return false;
    wxTextDataObject data;
    if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT)) return false;
    if (!wxTheClipboard->GetData(data)) return false;
    text = data.GetText();
  }
  // The failures above return before this point, so a clipboard without text leaves the selection
  // in place instead of deleting it.
  ReplaceSelectionWith(text);
  return true;
}

void CMessageEdit::OnKeyDown(wxKeyEvent& event) {
  // Ctrl+V alone (no Shift, no Alt) is ours; every other key goes on to the box.
  if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'V' || event.GetKeyCode() == 'v')) {
    PastePlainText();
    return;
  }
  event.Skip();
}

std::unique_ptr<wxMenu> CMessageEdit::MakeContextMenu() {
  auto menu = std::make_unique<wxMenu>();
  menu->Append(wxID_UNDO, "&Undo\tCtrl+Z");
  menu->AppendSeparator();
  menu->Append(wxID_CUT, "Cu&t\tCtrl+X");
  menu->Append(wxID_COPY, "&Copy\tCtrl+C");
  menu->Append(wxID_PASTE, "&Paste\tCtrl+V");
  menu->Append(wxID_DELETE, "&Delete\tDel");
  const bool selected = HasSelectedText();
  menu->Enable(wxID_UNDO, CanUndo());
  menu->Enable(wxID_CUT, selected);
  menu->Enable(wxID_COPY, selected);
  menu->Enable(wxID_DELETE, selected);
  bool canPaste = false;
  // When the clipboard cannot be opened, Paste simply stays disabled.
  if (wxTheClipboard->Open()) {
    canPaste = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
    wxTheClipboard->Close();
  }
  menu->Enable(wxID_PASTE, canPaste);
  return menu;
}

void CMessageEdit::OnRightDown(wxMouseEvent& event) {
  // Not skipped: the caret and the selection stay where they were.
  std::unique_ptr<wxMenu> menu = MakeContextMenu();
  menu->Bind(wxEVT_MENU, &CMessageEdit::OnMenuCommand, this);
  // PopupMenu returns only when the menu has closed, so the local pointer lives long enough.
  PopupMenu(menu.get(), event.GetPosition());
}

void CMessageEdit::OnMenuCommand(wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_UNDO: Undo(); break;
    case wxID_CUT: Cut(); break;
    case wxID_COPY: Copy(); break;
    case wxID_PASTE: PastePlainText(); break;
    case wxID_DELETE:
      if (HasSelectedText()) {
        BeginBatchUndo(_("Delete"));
        DeleteSelection();
        EndBatchUndo();
      }
      break;
    default: event.Skip();
  }
}
