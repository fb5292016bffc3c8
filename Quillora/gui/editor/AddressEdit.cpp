// Address boxes over the shared address history.
#include "Quillora/gui/editor/AddressEdit.h"

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/AddressHistory.h"

// Connects a completing edit box to the shared address history: gaining the focus copies the
// history into the box's entries, and losing it offers the box's text to the history.
CAddressEdit::CAddressEdit(wxWindow* parent, wxWindowID id, const wxString& value) : CACEditCtrl(parent, id, value) {
  Bind(wxEVT_SET_FOCUS, &CAddressEdit::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CAddressEdit::OnKillFocus, this);
}

void CAddressEdit::LoadAddressHistory() { CAddressHistory::Load(); }
void CAddressEdit::SaveAddressHistory() { CAddressHistory::Save(); }
void CAddressEdit::AddToAddressHistory(std::string_view address) { CAddressHistory::Add(address); }

void CAddressEdit::OnSetFocus(wxFocusEvent& event) {
  event.Skip();
  // Without clearing first, each new focus would append the whole history again.
  ClearEntries();
  for (const std::string& address : CAddressHistory::GetAddresses()) AddEntry(address);
}

void CAddressEdit::OnKillFocus(wxFocusEvent& event) {
  // Add compares texts exactly, so trimming keeps " a@b" and "a@b" from becoming two addresses.
  const std::string address = TrimText(ToUtf8(GetValue()));
  if (!address.empty()) CAddressHistory::Add(address);
  event.Skip();
}
