// Text boxes held to a number of bytes (see ByteLimit.h).
#include "Quillora/gui/controls/ByteLimit.h"

#include <string>

#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/TextCut.h"
#include "Quillora/gui/base/WxText.h"

// Keeps the text after the caret whole and shortens the text before it, since that is where a
// change has just landed. HoldBoxToBytes calls this after each change. ChangeValue raises no text
// event, so a cut doesn't start another round.
bool CutBoxToBytes(wxTextCtrl& box, size_t maxBytes) {
  const wxString text = box.GetValue();
  if (ToUtf8(text).size() <= maxBytes) return false;
  const long caret = box.GetInsertionPoint();
  const std::string before = ToUtf8(text.Left(static_cast<size_t>(caret)));
  const std::string after = ToUtf8(text.Mid(static_cast<size_t>(caret)));
  if (after.size() > maxBytes) {
    box.ChangeValue(ToWxString(CutToWholeCharacters(ToUtf8(text), maxBytes)));
    box.SetInsertionPointEnd();
    return true;
  }
  // The return above keeps this subtraction from wrapping. With a limit of 10, 8 bytes before and
  // 4 after, the front is cut to 6.
  const wxString kept = ToWxString(CutToWholeCharacters(before, maxBytes - after.size()));
  box.ChangeValue(kept + ToWxString(after));
  box.SetInsertionPoint(static_cast<long>(kept.length()));
  return true;
}

void HoldBoxToBytes(wxTextCtrl& box, size_t maxBytes) {
  if (!box.IsMultiLine()) box.SetMaxLength(static_cast<unsigned long>(maxBytes));
  box.Bind(wxEVT_TEXT, [&box, maxBytes](wxCommandEvent& event) {
    event.Skip();
    // The toolkit is still inside the change while it reports it.
    box.CallAfter([&box, maxBytes] { CutBoxToBytes(box, maxBytes); });
  });
}
