// Case-insensitive search and replace, and the position scanners.
#include "Quillora/Shared/Utility/TextFunctions.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>
#include <string>

#include "Quillora/Shared/Utility/TextScanners.h"

namespace {

// An empty pattern matches at the start of a text that has characters, but an empty text gives
// null even for the empty pattern.
TEST(StrStrNoCase, Matches) {
  const char* text = "Hello World";
  EXPECT_EQ(StrStrNoCase(text, "WORLD"), text + 6);
  EXPECT_EQ(StrStrNoCase(text, ""), text);
  EXPECT_EQ(StrStrNoCase("", ""), nullptr);
  EXPECT_EQ(StrStrNoCase(text, "worlds"), nullptr);
  EXPECT_EQ(StrStrNoCase(nullptr, "x"), nullptr);
  EXPECT_EQ(StrStrNoCase(text, nullptr), nullptr);
}

// The answer counts from the beginning of the text, not from the start position: a search from 2
// in "abcABC" answers 4.
TEST(FindNoCase, StartAndBounds) {
  EXPECT_EQ(FindNoCase("abcABC", "Bc"), 1);
  EXPECT_EQ(FindNoCase("abcABC", "Bc", 2), 4);
  EXPECT_EQ(FindNoCase("abcABC", "x"), -1);
  EXPECT_EQ(FindNoCase("abc", "a", 3), -1);
  EXPECT_EQ(FindNoCase("abc", "a", -1), -1);
  EXPECT_EQ(FindNoCase("ab", "abc"), -1);
}

TEST(CaseFolding, IsAsciiOnly) {
  // "Ä" and "ä" differ in their second byte only; folding must not touch either.
  EXPECT_EQ(FindNoCase("\u00C4", "\u00E4"), -1);
  // The index counts bytes: "x" is byte 0 and the two-byte "Ä" begins at 1. Its second byte, 0x84,
  // lies 0x20 below that of "ä", the same step as between ASCII cases, so a fold reaching beyond
  // ASCII could take the two for equal.
  EXPECT_EQ(FindNoCase("x\u00C4Y", "\u00C4y"), 1);
  EXPECT_EQ(ToLowerAscii("\u00C4BC"), "\u00C4bc");
  EXPECT_TRUE(StartsWithNoCase("\u00C4Bc", "\u00C4b"));
  EXPECT_FALSE(StartsWithNoCase("\u00C4Bc", "\u00E4b"));
}

TEST(ReplaceNoCase, ReplacesEveryOccurrenceOnce) {
  std::string text = "aXa x A";
  EXPECT_EQ(ReplaceNoCase(text, "x", "xx"), 2);  // the inserted "xx" is not searched again
  EXPECT_EQ(text, "axxa xx A");
  EXPECT_EQ(ReplaceNoCase(text, "A", ""), 3);
  EXPECT_EQ(text, "xx xx ");
  // An empty pattern would match at every position, so it replaces nothing and counts 0.
  EXPECT_EQ(ReplaceNoCase(text, "", "y"), 0);
  EXPECT_EQ(ReplaceNoCase(text, "q", "y"), 0);
  EXPECT_EQ(text, "xx xx ");
  std::string overlapping = "aaa";
  // The search goes on behind the match: bytes 0 and 1 become "b", and the single "a" left is too
  // short for another.
  EXPECT_EQ(ReplaceNoCase(overlapping, "AA", "b"), 1);
  EXPECT_EQ(overlapping, "ba");
}

TEST(TextPredicates, EqualityDigitsPrefixAndTrim) {
  EXPECT_TRUE(StringEquals("a", "a"));
  EXPECT_FALSE(StringEquals("a", "A"));
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("0123456789"));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits("-1"));
  EXPECT_TRUE(StartsWithNoCase("Body class", "BODY"));
  EXPECT_FALSE(StartsWithNoCase("bo", "body"));
  EXPECT_EQ(TrimText(" \t\r\n a b \v\f"), "a b");
}

// Trailing white space goes first, then a full stop is added unless the text already ends in one
// or in a question mark. An empty text becomes a lone full stop.
TEST(AsSentence, EndsWithOneFullStopWhateverTheErrorTextEndedWith) {
  const std::pair<const char*, const char*> cases[] = {
      {"Access is denied", "Access is denied."}, {"Access is denied.", "Access is denied."},
      {"Disk full?\n", "Disk full?"},          {"Done. \n", "Done."},
      {"", "."},
  };
  for (const auto& [text, sentence] : cases) EXPECT_EQ(AsSentence(text), sentence) << text;
}

TEST(PositionScanners, RejectPositionsOutsideTheTextAndLeaveOutputs) {
  const std::string text = "12 (x) \"q\"";
  // The text has 10 bytes, so its size is the first position behind it. The outputs hold marker
  // values, so that a write by a refused call shows.
  for (int position : {-1, static_cast<int>(text.size()), 500}) {
    int out = 99;
    int value = 98;
    std::string token = "kept";
    EXPECT_FALSE(SkipWhitespace(text, position, &out));
    EXPECT_FALSE(ScanDigits(text, position, &out));
    EXPECT_FALSE(ParseNumber(text, position, &out, &value));
    EXPECT_FALSE(ParseDelimited(text, position, "(", ")", &out, &token));
    EXPECT_FALSE(ParseQuotedString(text, position, &out, &token));
    EXPECT_FALSE(FindOneOfFrom(text, position, "(", &out, &token));
    EXPECT_FALSE(ParseQuotedOrComment(text, position, &out, &token));
    EXPECT_EQ(out, 99);
    EXPECT_EQ(value, 98);
    EXPECT_EQ(token, "kept");
  }
  EXPECT_FALSE(SkipWhitespace(text, 0, nullptr));
  // Digits do stand at 0, so the missing end pointer alone causes this refusal.
  EXPECT_FALSE(ParseNumber(text, 0, nullptr));
}

TEST(PositionScanners, WhitespaceAndNumbers) {
  int end = 0;
  EXPECT_TRUE(SkipWhitespace(" \t\n\rx", 0, &end));
  EXPECT_EQ(end, 3);  // a carriage return is not white space here
  EXPECT_TRUE(SkipWhitespace("  ", 0, &end));
  EXPECT_EQ(end, 2);
  EXPECT_FALSE(ScanDigits("x1", 0, &end));
  int value = 0;
  EXPECT_TRUE(ParseNumber("a0042b", 1, &end, &value));
  EXPECT_EQ(end, 5);
  EXPECT_EQ(value, 42);
  for (const char* digits : {"2147483647", "2147483648", "99999999999", "99999999999999999999999"}) {
    ASSERT_TRUE(ParseNumber(digits, 0, &end, &value));
    EXPECT_EQ(value, std::atoi(digits)) << digits;
  }
}

// White space and one sign may lead; reading stops at the first other character, and no digits
// give 0. "- 3" is 0 because a space parts the sign from its digit. Values too large for an int
// stop at its limits.
TEST(PositionScanners, TypedNumbersReadAsFarAsTheirDigits) {
  const struct {
    const char* typed;
    int value;
  } cases[] = {
      {"15", 15},   {" 15", 15},  {"\t+7", 7},   {"2x", 2},     {"abc", 0},
      {"", 0},      {"-3", -3},   {"- 3", 0},    {"x2", 0},     {"007", 7},
      {"2147483647", 2147483647}, {"99999999999", 2147483647}, {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadTypedNumber(c.typed), c.value) << '"' << c.typed << '"';
}

// On success the end lies one past the closing character: in "(abc) x" the ")" is at 4 and the end
// is 5. The opening character must stand exactly at the position; it is not searched for.
TEST(PositionScanners, DelimitedQuotedAndComments) {
  int end = 0;
  std::string token;
  EXPECT_TRUE(ParseDelimited("(abc) x", 0, "([", ")]", &end, &token));
  EXPECT_EQ(token, "abc");
  EXPECT_EQ(end, 5);
  EXPECT_TRUE(ParseDelimited("[]", 0, "([", ")]", &end, &token));
  EXPECT_EQ(token, "");
  EXPECT_EQ(end, 2);
  EXPECT_FALSE(ParseDelimited("(abc", 0, "(", ")", &end, &token));
  EXPECT_FALSE(ParseDelimited("x(a)", 0, "(", ")", &end, &token));

  EXPECT_TRUE(ParseQuotedString("\"a\\\"b\" x", 0, &end, &token));
  EXPECT_EQ(token, "a\\\"b");  // the backslash stays
  EXPECT_EQ(end, 6);
  EXPECT_TRUE(ParseQuotedString("'it\"s'", 0, &end, &token));
  EXPECT_EQ(token, "it\"s");
  token = "kept";
  // Unlike a position outside the text, an unclosed quote moves the end although the call fails:
  // to the line feed, or to the end of the text. Only the token is kept.
  EXPECT_FALSE(ParseQuotedString("\"abc\ndef", 0, &end, &token));
  EXPECT_EQ(end, 4);  // moved to the line feed
  EXPECT_EQ(token, "kept");
  EXPECT_FALSE(ParseQuotedString("\"abc\\", 0, &end, &token));
  EXPECT_EQ(end, 5);

  EXPECT_TRUE(ParseQuotedOrComment("(a comment) x", 0, &end, &token));
  EXPECT_EQ(token, "a comment");
  EXPECT_EQ(end, 11);
  EXPECT_TRUE(ParseQuotedOrComment("'q'", 0, &end, &token));
  EXPECT_EQ(token, "q");
  EXPECT_FALSE(ParseQuotedOrComment("(open", 0, &end, &token));
  EXPECT_FALSE(ParseQuotedOrComment("x", 0, &end, &token));

  int found = 0;
  // Here the output is the index of the separator itself, not one past it, and the token is what
  // lies between the start and the separator. Without a separator the call fails, even though text
  // remains.
  EXPECT_TRUE(FindOneOfFrom("ab;c,d", 1, ",;", &found, &token));
  EXPECT_EQ(found, 2);
  EXPECT_EQ(token, "b");
  EXPECT_FALSE(FindOneOfFrom("abc", 0, ",;", &found, &token));
}

}  // namespace
