/*
 * Checks the conversion between UTF-8 strings and wxString in both directions, bytes that are no
 * UTF-8 included.
 */
#include "Quillora/gui/base/WxText.h"

#include <gtest/gtest.h>

namespace {

TEST(WxText, RoundTripsEveryText) {
  const std::string cases[] = {
      "",
      "Autoresponders",
      "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\xA7",  // two-, three- and four-byte sequences
      std::string("nul\0inside", 10),
      "latin-1 caf\xE9 and a lone \xC3",  // not UTF-8: kept byte for byte
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(ToUtf8(ToWxString(text)), text) << text;
  }
}

TEST(WxText, ReadsUtf8AsCharacters) {
  // Seven bytes, five characters. The literal is split because an e right after \x9F would count
  // as another hex digit.
  const wxString text = ToWxString("Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(text.length(), 5u);
  EXPECT_EQ(text, wxString(L"Gr\u00FC\u00DFe"));
  EXPECT_EQ(ToUtf8(wxString(L"\u20AC")), "\xE2\x82\xAC");
}

}  // namespace
