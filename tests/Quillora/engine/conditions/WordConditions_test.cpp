// Subject and body words: plain words anywhere and in any letter case, regular
// expressions with regard to case, all words or any, and "no other text" deleting the
// words longest first.
#include "Quillora/engine/conditions/WordConditions.h"

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/RulePattern.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

// Bits that are combined with |. kAny is merely the absence of kAll, so kAll | kOnly is 3 and asks
// for all words and no other text.
enum Mode { kAny = 0, kAll = 1, kOnly = 2, kRegex = 4 };

// Each call has its own pattern cache, so a pattern compiled for one list can never be used for
// another. The options go in the order no other text, all words, regular expressions, and the
// callback hands over the pattern of a word by its index when the matcher asks for it.
bool Match(const std::string& text, const CStringArray& words, int mode) {
  CPatternCache patterns;
  return MatchWordList(text, words, {(mode & kOnly) != 0, (mode & kAll) != 0, (mode & kRegex) != 0},
                       [&](int i) -> const CRulePattern& { return patterns.At(words, static_cast<size_t>(i)); });
}

TEST(WordConditions, Cases) {
  ClearDataFields();
  // Product is the only field set, so $(Product) becomes "Widget" and $(Nothing) expands to an
  // empty text.
  SetDataField("Product", "Widget", false);
  // The order of deletion decides the unsubscribe case. From "unsubscribe subscribe" the longer
  // word goes first, then the shorter, and only white space is left. Deleting "subscribe" first
  // would leave "un" behind and the condition would fail. Without kAll one word has to cover the
  // text alone, which is why "stop remove" is not met by either of its two words.
  struct Case {
    const char* name;
    std::string text;
    CStringArray words;
    int mode;
    bool met;
  } cases[] = {
      {"an empty list", "anything", {}, kAll | kOnly, true},
      {"an empty list of patterns", "anything", {}, kRegex, true},
      {"inside a longer word, other letter case", "Subscription form", {"sub"}, kAny, true},
      {"no word present", "Hello", {"sub", "bye"}, kAny, false},
      {"any of the words", "Hello there", {"xyz", "THERE"}, kAny, true},
      {"all words, one missing", "Hello there", {"xyz", "there"}, kAll, false},
      {"all words present", "Hello there", {"hello", "there"}, kAll, true},
      {"an empty text", "", {"a"}, kAny, false},
      {"subscribe and unsubscribe, longest deleted first", "unsubscribe subscribe", {"subscribe", "unsubscribe"},
       kAll | kOnly, true},
      {"other text beside the words", "please unsubscribe me", {"subscribe", "unsubscribe"}, kAll | kOnly, false},
      {"two words, any one deleted leaves the other", "stop remove", {"remove", "stop"}, kOnly, false},
      {"one word and white space only", "  Stop\t", {"remove", "stop"}, kOnly, true},
      {"a word twice is deleted at both places", "yes YES", {"yes"}, kOnly, true},
      {"a data field in a word", "Widget order", {"$(Product)"}, kAny, true},
      {"a data field that does not match", "Gadget order", {"$(Product)"}, kAny, false},
      {"a field that expands to nothing is present", "anything", {"$(Nothing)"}, kAll, true},
      {"and deletes nothing", "anything", {"$(Nothing)"}, kOnly, false},
      {"beside a word that covers the text", "hello", {"$(Nothing)", "hello"}, kAll | kOnly, true},
      {"a pattern with regard to case", "sub me", {"Sub"}, kRegex, false},
      {"a pattern in the same case", "Sub me", {"Sub"}, kRegex, true},
      {"a pattern must cover the whole text with no other text", "Hello world", {"Hello"}, kRegex | kOnly, false},
      {"without it a search", "Hello world", {"Hello"}, kRegex, true},
      {"a pattern covering the whole text", "Hello world", {"Hello \\w+"}, kRegex | kOnly, true},
      {"all patterns, one fails", "Re: invoice", {"^Re:", "order"}, kRegex | kAll, false},
      {"any pattern", "Re: invoice", {"^Re:", "order"}, kRegex, true},
      {"a pattern's data field is no expansion of the text", "Widget", {"W.dget"}, kRegex, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Match(c.text, c.words, c.mode), c.met) << c.name;
}

TEST(WordConditions, APatternThatDoesNotCompileRaisesItsError) {
  try {
    // "ok" is not found in "text", so with any word sufficing the matcher has to go on to the
    // second pattern, whose error comes out as the exception.
    Match("text", {"ok", "(unclosed"}, kRegex);
    ADD_FAILURE() << "no exception";
  } catch (const CVekException& e) {
    // Only the start of the message is compared; the explanation after the colon is left open.
    EXPECT_EQ(e.GetMessage().rfind("Error in regular expression \"(unclosed\": ", 0), 0u) << e.GetMessage();
  }
}

}  // namespace
