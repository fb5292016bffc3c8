// The download prefix read back: the number is a plain decimal number in int range or 0,
// whatever else a stored file's second line holds.
#include "Quillora/engine/receive/DownloadPrefix.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadPrefixTest, TheNumberIsAPlainDecimalNumberOrZero) {
  const std::pair<std::string, int> cases[] = {
      {"7", 7},     {" 12 ", 12},  {"2147483647", 2147483647}, {"-1", 0}, {"+3", 0},
      {"2147483648", 0}, {"12a", 0}, {"0x10", 0}, {"", 0}, {"1 2", 0},
  };
  for (const auto& [value, number] : cases) {
    SCOPED_TRACE(value);
    std::string uid;
    int parsed = -5;
    ASSERT_TRUE(ParseDownloadPrefix("X-Vek-Msg-ID: abc\r\nX-Vek-Pop3MessageNumber:" + value + "\r\n\r\n", uid, parsed));
    EXPECT_EQ(uid, "abc");
    EXPECT_EQ(parsed, number);
  }
  const std::string formatted = FormatDownloadPrefix("u-1", 42);
  std::string uid;
  int number = 0;
  ASSERT_TRUE(ParseDownloadPrefix(formatted, uid, number));
  EXPECT_EQ(uid, "u-1");
  EXPECT_EQ(number, 42);
  EXPECT_FALSE(ParseDownloadPrefix("Subject: x\r\n" + formatted, uid, number));
}

}  // namespace
