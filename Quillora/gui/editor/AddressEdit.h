// CAddressEdit: a completing edit box for e-mail addresses. Each time it gets the focus
// it takes the program's address history as its entries; when it loses the focus with a
// non-blank text, that text joins the history.
#pragma once

#include "Quillora/gui/editor/ACEditCtrl.h"

class CAddressEdit : public CACEditCtrl {
 public:
  CAddressEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString());

  // The program's history in the settings file (start-up and shut-down).
  static void LoadAddressHistory();
  static void SaveAddressHistory();
  static void AddToAddressHistory(std::string_view address);

 private:
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
};
