// Cutting a UTF-8 text to a number of bytes: texts of one-, two-, three- and four-byte
// characters cut at every position, the exactly full text, a mixed name, and bytes that
// are no UTF-8.
#include "Quillora/Shared/Utility/TextCut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The longest run of leading characters whose bytes fit: what every cut must keep.
std::string WholeCharactersThatFit(const std::vector<std::string>& characters, size_t maxBytes) {
  std::string kept;
  for (const std::string& character : characters) {
    if (kept.size() + character.size() > maxBytes) break;
    kept += character;
  }
  return kept;
}

std::string Join(const std::vector<std::string>& characters) {
  std::string text;
  for (const std::string& character : characters) text += character;
  return text;
}

TEST(CutToWholeCharacters, KeepsTheWholeCharactersThatFitAtEveryCut) {
  const struct {
    const char* what;
    std::vector<std::string> characters;
  } texts[] = {
      {"ASCII", {"a", "b", "c", "d", "e"}},
      {"two bytes", {"\xC3\xB6", "\xC3\xA9", "\xC3\x9F", "\xC3\xB6"}},
      {"three bytes (CJK)", {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\x90\x8D"}},
      {"four bytes (emoji)", {"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\x89", "\xF0\x9F\x91\x8D"}},
      {"mixed", {"K", "\xC3\xBC", "h", "n", " ", "\xE5\xB1\xB1", "\xF0\x9F\x98\x80", "x"}},
  };
  for (const auto& text : texts) {
    const std::string whole = Join(text.characters);
    for (size_t most = 0; most <= whole.size() + 1; ++most) {
      EXPECT_EQ(std::string(CutToWholeCharacters(whole, most)), WholeCharactersThatFit(text.characters, most))
          << text.what << ", " << most << " bytes";
    }
    // Exactly full: nothing is cut, and the answer is the text itself.
    EXPECT_EQ(CutToWholeCharacters(whole, whole.size()).data(), whole.data()) << text.what;
  }
}

TEST(CutToWholeCharacters, AProspectNameOfThirtyBytesEndsOnAWholeLetter) {
  // "a" and twenty-one "ö": 43 bytes; 30 bytes would end inside the fifteenth "ö".
  std::string name = "a";
  for (int i = 0; i < 21; ++i) name += "\xC3\xB6";
  std::string kept = "a";
  for (int i = 0; i < 14; ++i) kept += "\xC3\xB6";
  EXPECT_EQ(std::string(CutToWholeCharacters(name, 30)), kept);
  EXPECT_EQ(std::string(CutToWholeCharacters("K\xC3\xBChn", 30)), "K\xC3\xBChn");
}

TEST(CutToWholeCharacters, BytesThatAreNoUtf8StayAsTheyAreBeforeTheCut) {
  const struct {
    std::string text;
    size_t most;
    std::string kept;
  } cases[] = {
      // A lone lead byte already in the text is not the cut's doing: it stays.
      {"a\xC3" "bc", 2, "a\xC3"},
      // Stray continuation bytes after a whole character: the character stays, and so
      // do the strays before the cut.
      {"\xC3\xB6\xB6\xB6\xB6", 3, "\xC3\xB6\xB6"},
      // Continuation bytes that no lead byte begins are cut where the limit says.
      {"\x80\x80\x80\x80\x80", 2, "\x80\x80"},
      {"ab\x80\x80\x80\x80\x80", 6, "ab\x80\x80\x80\x80"},
      // A lead byte of a longer sequence than its continuation bytes make is cut off whole.
      {"a\xF0\x9F\x98" "b", 3, "a"},
      // Bytes 0xF8-0xFF begin no sequence.
      {"a\xFF\x80\x80", 3, "a\xFF\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(CutToWholeCharacters(c.text, c.most)), c.kept) << c.most;
}

}  // namespace
