// CACEditCtrl: a one-line edit box that completes what the user types from its entry
// list, in place: the box takes the first matching entry and selects the part the user
// did not type, so typing on replaces it. After Backspace or Delete nothing is completed
// until another key is pressed, so removing a completed tail leaves the typed text.
#pragma once

#include <string_view>

#include <wx/textctrl.h>

#include "Quillora/gui/editor/Completion.h"

class CACEditCtrl : public wxTextCtrl {
 public:
  CACEditCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxString());

  void AddEntry(std::string_view text) { m_entries.AddEntry(text); }
  void ClearEntries() { m_entries.Clear(); }
  const CCompletionList& GetEntries() const { return m_entries; }

 private:
  void OnText(wxCommandEvent& event);
  void Complete();
  void OnKeyDown(wxKeyEvent& event);

  CCompletionList m_entries;
  bool m_suppress = false;
  bool m_busy = false;
};
