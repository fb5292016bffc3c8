// Completion from an entry list, and the address history in the settings file.
#include "Quillora/gui/editor/Completion.h"

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/editor/AddressHistory.h"

namespace {

TEST(Completion, FirstEntryThatBeginsWithTheTypedBytesWins) {
  CCompletionList list;
  for (const char* entry : {"anna@example.com", "andrew@example.com", "Bob@example.com", "x", "",
                            "\xC3\xA9mile@example.com", "an"})
    list.AddEntry(entry);
  // One-character and empty entries never get in.
  ASSERT_EQ(list.GetEntries().size(), 5u);
  const struct {
    const char* typed;
    const char* expected;  // null: nothing completes
  } cases[] = {
      {"an", "anna@example.com"},           // two entries share "an": the first one
      {"and", "andrew@example.com"},        // a third letter only the second continues
      {"An", nullptr},                      // letter case counts
      {"b", nullptr},
      {"B", "Bob@example.com"},
      {"", nullptr},
      {"anna@example.com", "anna@example.com"},
      {"anna@example.com.", nullptr},       // a shorter entry never matches
      {"\xC3\xA9", "\xC3\xA9mile@example.com"},
      {"x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string* entry = list.Complete(c.typed);
    if (c.expected == nullptr) {
      EXPECT_EQ(entry, nullptr) << *entry;
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(*entry, c.expected);
    }
  }
}

TEST(Completion, CharactersAreCountedNotBytes) {
  CCompletionList list;
  list.AddEntry("\xC3\xA9");          // one character in two bytes: too short
  list.AddEntry("\xC3\xA9\xC3\xA9");  // two characters
  ASSERT_EQ(list.GetEntries().size(), 1u);
  EXPECT_EQ(list.GetEntries()[0], "\xC3\xA9\xC3\xA9");
}

class AddressHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CAddressHistory::Clear();
    WriteIntSetting(0, "AutoComplete", "AddressCount");
    WriteStringSetting("", "AutoComplete", "MaxAddressCount");
  }
  static std::vector<std::string> Addresses() { return CAddressHistory::GetAddresses(); }
};

TEST_F(AddressHistoryTest, NewAddressesGoFirstAndKnownOnesKeepTheirPlace) {
  CAddressHistory::Add("a@example.com");
  CAddressHistory::Add("b@example.com");
  CAddressHistory::Add("c@example.com");
  CAddressHistory::Add("a@example.com");  // known, even after others came: unchanged
  CAddressHistory::Add("A@example.com");  // another letter case is another address
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"A@example.com", "c@example.com", "b@example.com", "a@example.com"}));
}

TEST_F(AddressHistoryTest, EachAdditionDropsAtMostTheOldestAddress) {
  const struct {
    const char* maximum;  // "" = the default of 50
    size_t sizeAfter;
  } cases[] = {{"", 50}, {"10", 50}, {"60", 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    CAddressHistory::Clear();
    WriteStringSetting("", "AutoComplete", "MaxAddressCount");
    for (int i = 49; i >= 0; --i) CAddressHistory::Add("user" + std::to_string(i) + "@example.com");
    ASSERT_EQ(Addresses().size(), 50u);
    WriteStringSetting(c.maximum, "AutoComplete", "MaxAddressCount");
    CAddressHistory::Add("new@example.com");
    EXPECT_EQ(Addresses().size(), c.sizeAfter);
    EXPECT_EQ(Addresses().front(), "new@example.com");
    EXPECT_EQ(Addresses()[1], "user0@example.com");
    // Only the oldest left (when one had to go).
    EXPECT_EQ(Addresses().back(), c.sizeAfter == 51 ? "user49@example.com" : "user48@example.com");
  }
}

TEST_F(AddressHistoryTest, SavedAndLoadedThroughTheSettingsFile) {
  CAddressHistory::Add("x");  // one character: kept and saved, never offered
  CAddressHistory::Add("Back\\slash <b@example.com>");
  CAddressHistory::Add("a@example.com");
  CAddressHistory::Save();
  EXPECT_EQ(ReadIntSetting("AutoComplete", "AddressCount", -1), 3);
  EXPECT_EQ(ReadStringSetting("AutoComplete", "Address2", ""), "x");

  // Blanks around a stored address go, blank ones are skipped; keys past the count are not read.
  WriteIntSetting(5, "AutoComplete", "AddressCount");
  WriteStringSetting("  spaced@example.com \t", "AutoComplete", "Address3");
  WriteStringSetting("   ", "AutoComplete", "Address4");
  WriteStringSetting("beyond@example.com", "AutoComplete", "Address5");
  CAddressHistory::Clear();
  CAddressHistory::Load();
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"a@example.com", "Back\\slash <b@example.com>", "x",
                                                   "spaced@example.com"}));

  // A shorter history written later leaves the old keys behind, unread.
  CAddressHistory::Clear();
  CAddressHistory::Add("only@example.com");
  CAddressHistory::Save();
  CAddressHistory::Load();
  EXPECT_EQ(Addresses(), std::vector<std::string>{"only@example.com"});
  EXPECT_EQ(ReadStringSetting("AutoComplete", "Address1", ""), "Back\\slash <b@example.com>");

  CCompletionList offered;
  CAddressHistory::Clear();
  CAddressHistory::Add("x");
  for (const std::string& address : Addresses()) offered.AddEntry(address);
  EXPECT_TRUE(offered.GetEntries().empty());
}

}  // namespace
