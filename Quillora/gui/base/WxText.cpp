// UTF-8 <-> wxString with invalid bytes kept.
#include "Quillora/gui/base/WxText.h"

#include <wx/strconv.h>

namespace {

// wxString::FromUTF8 answers an empty string for invalid input; this converter maps each
// invalid byte to a private-use character and back.
const wxMBConvUTF8& LenientUtf8() {
  static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conv;
}

}  // namespace

wxString ToWxString(std::string_view utf8) {
  if (utf8.empty()) return wxString();
  return wxString(utf8.data(), LenientUtf8(), utf8.size());
}

std::string ToUtf8(const wxString& text) {
  if (text.empty()) return std::string();
  const wxScopedCharBuffer bytes = text.mb_str(LenientUtf8());
  return std::string(bytes.data(), bytes.length());
}
