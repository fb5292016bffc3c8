// Parsing of single addresses and of address lists.
#include "Quillora/Shared/Utility/AddressList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Settings.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

struct AddressCase {
  const char* text;
  const char* email;
  const char* display;
};

TEST(SingleAddress, EmailAndDisplayName) {
  const AddressCase cases[] = {
      {"John Smith <john@x.example>", "john@x.example", "John Smith"},
      {"\"Smith, John\" <john@x.example>", "john@x.example", "Smith, John"},
      {"  \"A \\\"B\\\"\" <a@b.example>", "a@b.example", "A \\\"B\\\""},  // backslashes kept
      {"john@x.example (John Smith)", "john@x.example", "John Smith"},
      {"(John Smith) john@x.example", "john@x.example", "John Smith"},
      {"john@x.example \"John\"", "john@x.example", "John"},
      {"<john@x.example>", "john@x.example", ""},
      {"<john@x.example> (Comment)", "john@x.example", "Comment"},
      {"<john@x.example> Trailing Name", "john@x.example", "Trailing Name"},
      {" <  john@x.example  > ", "john@x.example", ""},
      {"\"a<b\" <x@y.example>", "x@y.example", "a<b"},
      {"john@x.example", "john@x.example", ""},
      {"Name <john@x.example", "<john@x.example", "Name"},  // unclosed: kept with its "<"
      {"", "(none)", ""},
      {"   ", "(none)", ""},
      {"<>", "(none)", ""},
      {"\"unclosed <a@b.example>", "a@b.example", "\"unclosed"},
      {"no address here", "no address here", ""},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(GetEmailAddress(c.text), c.email) << c.text;
    EXPECT_EQ(GetDisplayName(c.text), c.display) << c.text;
  }
}

TEST(SingleAddress, GarbageNeverFails) {
  for (const char* text : {"<<<>>>", ">", "\"", "(", "\\", "\"\\", "((((", "<\"", "a\"b(c<d>e", "\n\r\t"}) {
    int end = -5;
    std::string address;
    std::string name;
    GetEmailAddress(text);
    GetDisplayName(text);
    ParseAngleAddress(text, 0, &end, &address, &name);
    ParseBareAddress(text, 0, &end, &address, &name);
    ParseDisplayPart(text, 0, &end, &name);
    EXPECT_GE(end, -5) << text;
    EXPECT_LE(end, static_cast<int>(std::string(text).size())) << text;
  }
}

TEST(SingleAddress, PartsGiveTheirEnds) {
  int end = 0;
  std::string value;
  const std::string text = "Jane Roe <jane@x.example> (work)";
  EXPECT_TRUE(ParseDisplayPart(text, 0, &end, &value));
  EXPECT_EQ(value, "Jane Roe");
  EXPECT_EQ(end, 9);
  EXPECT_FALSE(ParseDisplayPart(text, 8, &end, &value));  // only white space before "<"
  EXPECT_FALSE(ParseDisplayPart(text, static_cast<int>(text.size()), &end, &value));
  std::string address;
  EXPECT_TRUE(ParseAngleAddress(text, 0, &end, &address, &value));
  EXPECT_EQ(end, 25);  // a name before "<" leaves the comment after ">" unread
  EXPECT_FALSE(ParseAngleAddress("jane@x.example", 0, &end, &address, &value));
  EXPECT_EQ(address, "");
  EXPECT_FALSE(ParseBareAddress("  ", 0, &end, &address, &value));
}

TEST(AddressList, Items) {
  const std::string list = "\"Doe, Jane\" <j@x.example>; b@c.example,d@e.example";
  std::string item;
  int next = NextAddressListItem(list, 0, &item);
  EXPECT_EQ(item, "\"Doe, Jane\" <j@x.example>");
  EXPECT_EQ(next, 26);
  next = NextAddressListItem(list, next, &item);
  EXPECT_EQ(item, " b@c.example");
  next = NextAddressListItem(list, next, &item);
  EXPECT_EQ(item, "d@e.example");
  EXPECT_EQ(next, static_cast<int>(list.size()));
  item = "stale";
  EXPECT_EQ(NextAddressListItem(list, next, &item), -1);
  EXPECT_EQ(item, "");
  EXPECT_EQ(NextAddressListItem("", 0, &item), -1);
  EXPECT_EQ(NextAddressListItem(list, -1, &item), -1);
  // A backslash does not protect a quote in lists.
  EXPECT_EQ(GetFirstAddress("\"a\\\", b\" <x@y.z>"), "\"a\\\"");
  EXPECT_EQ(GetFirstAddress(""), "");
  // The addresses alone, in order; empty items and items without an address give none.
  EXPECT_EQ(GetEmailAddresses(list), (std::vector<std::string>{"j@x.example", "b@c.example", "d@e.example"}));
  EXPECT_EQ(GetEmailAddresses("a@b.example,, ;\"Name only\" <>;c@d.example"),
            (std::vector<std::string>{"a@b.example", "c@d.example"}));
  EXPECT_TRUE(GetEmailAddresses("").empty());
}

TEST(AddressList, Validity) {
  const std::pair<const char*, bool> cases[] = {
      {"a@b.example", true},
      {"Jane <a@b.example>; \"X, Y\" <x@y.example>", true},
      {"a@b.example,", true},  // the scan ends at the list's length
      {"a@localhost", false},
      {".a@localhost", false},
      {"a@b.example,,c@d.example", false},
      {"a@b.example, ", false},
      {"a b@c.example", false},
      {"<a\t@b.example>", false},
      {"", false},
      {"garbage", false},
  };
  for (const auto& [list, valid] : cases) EXPECT_EQ(IsValidAddressList(list), valid) << list;
}

TEST(FriendlyName, FallsBackToSubstituteThenLocalPart) {
  EXPECT_EQ(GetFriendlyName("Jane <jane@x.example>"), "Jane");
  WriteStringSetting("Pal", "Service", "SubstituteName");
  EXPECT_EQ(GetFriendlyName("jane@x.example"), "Pal");
  WriteStringSetting("", "Service", "SubstituteName");
  EXPECT_EQ(GetFriendlyName("jane@x.example"), "jane");
  EXPECT_EQ(GetFriendlyName("<nobody>"), "nobody");
}

}  // namespace
