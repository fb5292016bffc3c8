// Regular-expression extraction and syntax checks, including patterns that blow up.
#include "Quillora/Shared/Utility/RegexFunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "Quillora/Shared/Utility/VekException.h"

namespace {

TEST(RegexExtract, FormatsTheFirstMatch) {
  std::string result;
  EXPECT_TRUE(RegexExtract("Order 123 and Order 456", "Order (\\d+)", "$1", &result));
  EXPECT_EQ(result, "123");
  EXPECT_TRUE(RegexExtract("Name: Jane Roe\n", "Name: (\\w+) (\\w+)", "$2, $1 [$&]", &result));
  EXPECT_EQ(result, "Roe, Jane [Name: Jane Roe]");
  // "." also matches a line feed, so "(.*)" takes a whole message body.
  EXPECT_TRUE(RegexExtract("line one\nline two", "(.*)", "$1", &result));
  EXPECT_EQ(result, "line one\nline two");
}

TEST(RegexExtract, NoMatchLeavesResult) {
  std::string result = "kept";
  EXPECT_FALSE(RegexExtract("ORDER 1", "order (\\d+)", "$1", &result));  // case-sensitive
  EXPECT_EQ(result, "kept");
}

TEST(RegexExtract, InvalidPatternThrowsItsText) {
  std::string result = "kept";
  try {
    RegexExtract("x", "(abc", "$1", &result);
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("Error in regular expression \"(abc\": ", 0), 0u) << e.GetMessage();
    EXPECT_GT(e.GetMessage().size(), std::string("Error in regular expression \"(abc\": ").size());
    EXPECT_EQ(e.GetCode(), 0u);
  }
  EXPECT_EQ(result, "kept");
}

TEST(RegexExtract, RunawayMatchIsAnError) {
  // Catastrophic backtracking: the engine gives up at its state or stack limit rather
  // than running for ever, and that must come back as the pattern's error. The limits
  // count steps, not time, so a loaded machine changes nothing here.
  struct Case {
    const char* pattern;
    std::string text;
    const char* reason;
  } cases[] = {
      {"(x+x+)+y", std::string(100000, 'x'), "complexity"},
      {"(a|aa)*(a|aa)*(a|aa)*b", std::string(5000, 'a'), "stack"},
  };
  for (const Case& c : cases) {
    std::string result = "kept";
    try {
      RegexExtract(c.text, c.pattern, "$1", &result);
      ADD_FAILURE() << "no exception for " << c.pattern;
    } catch (const CVekException& e) {
      const std::string prefix = std::string("Error in regular expression \"") + c.pattern + "\": ";
      EXPECT_EQ(e.GetMessage().rfind(prefix, 0), 0u) << e.GetMessage();
      EXPECT_NE(e.GetMessage().find(c.reason), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(result, "kept");
  }
}

TEST(CheckRegexSyntax, ValidAndInvalid) {
  EXPECT_NO_THROW(CheckRegexSyntax("^[a-z]+@(\\w+\\.)+\\w+$"));
  try {
    CheckRegexSyntax("[a-");
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage().rfind("Invalid regular expression \"[a-\": ", 0), 0u) << e.GetMessage();
    EXPECT_EQ(e.GetCode(), 0u);
  }
}

}  // namespace
