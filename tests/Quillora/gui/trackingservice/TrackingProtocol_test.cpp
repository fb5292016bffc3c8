// The service's request addresses and the reading of its answers.
#include "Quillora/gui/trackingservice/TrackingProtocol.h"

#include <gtest/gtest.h>

using namespace ClickTracking;

namespace {

TEST(TrackingProtocol, AddressesCarryTheValuesEncoded) {
  const std::string script = "http://clicks.example.test/track.php";
  EXPECT_EQ(CreateRequestUrl(script, "http://shop.example.com/"),
            script + "?u=http%3A%2F%2Fshop.example.com%2F");
  // Both values hold '&': left bare, "id 7&s=on" would add a separate s=on, the parameter of a
  // statistics request, and a bare '#' would start a fragment.
  EXPECT_EQ(UpdateRequestUrl(script, "http://a.example/?x=1&y=2#top", "id 7&s=on"),
            script + "?u=http%3A%2F%2Fa.example%2F%3Fx%3D1%26y%3D2%23top&i=id%207%26s%3Don");
  EXPECT_EQ(StatisticsRequestUrl(script, "r#1"), script + "?s=on&i=r%231");
  // An empty identifier is not refused; its parameter stays, without a value.
  EXPECT_EQ(StatisticsRequestUrl(script, ""), script + "?s=on&i=");
}

TEST(TrackingProtocol, OnlyAnUpperCaseOkIsGood) {
  struct Case {
    const char* reply;
    bool good;
  };
  // Only the first two characters decide: "OKAY" passes without a blank, while " OK" and the HTML
  // page fail because OK does not come first.
  const Case cases[] = {{"OK", true},           {"OK 17", true},       {"OKAY", true},   {"ok 17", false},
                        {"Ok", false},          {" OK", false},        {"O", false},     {"", false},
                        {"Error communicating with remote server.", false}, {"<html>OK</html>", false}};
  for (const Case& c : cases) EXPECT_EQ(IsGoodReply(c.reply), c.good) << '"' << c.reply << '"';
}

TEST(TrackingProtocol, ACreateAnswerGivesTheTrimmedIdentifier) {
  struct Case {
    const char* reply;
    const char* id;
  };
  // Only the ends are trimmed, so "12 34" keeps its inner space; a bare "OK" gives an empty
  // identifier.
  const Case cases[] = {{"OK  abc123 ", "abc123"}, {"OKabc", "abc"},         {"OK\r\nx y\r\n", "x y"},
                        {"OK", ""},                {"OK \t ", ""},           {"OK 12 34", "12 34"}};
  for (const Case& c : cases) EXPECT_EQ(ReadCreatedId(c.reply), c.id) << '"' << c.reply << '"';
}

TEST(TrackingProtocol, AStatisticsAnswerIsReadAsAtoiWould) {
  struct Case {
    const char* reply;
    int32_t clicks;
  };
  // Blanks are skipped, a sign must touch its digits, and reading stops at the first other
  // character: "12abc" gives 12, "- 3" gives 0. A zero can thus also mean that no number was
  // there.
  const Case cases[] = {
      {"OK 17", 17},        {"OK17", 17},           {"OK\t\r\n 5", 5},      {"OK 12abc", 12},
      {"OK abc", 0},        {"OK", 0},              {"OK -3", -3},          {"OK +8", 8},
      {"OK - 3", 0},        {"OK 0042", 42},        {"OK 2147483647", 2147483647},
      // Beyond the 32-bit range the count is held at its limit.
      {"OK 2147483648", 2147483647},  {"OK 99999999999999999999999", 2147483647},
      {"OK -2147483648", -2147483647 - 1}, {"OK -99999999999999999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadClickCount(c.reply), c.clicks) << '"' << c.reply << '"';
}

}  // namespace
