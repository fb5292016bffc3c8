/*
 * Checks a process-wide table of texts that registration objects fill from constant arrays. The
 * two namespace-scope registrations run during static initialization, so their texts are there
 * before a test body starts. The clash test adds a conflicting entry at run time, and the
 * duplicate report it causes can be seen by the other test.
 */
#include "Platform/StringTable.h"

#include <gtest/gtest.h>

namespace {

inline constexpr uint32_t IDS_TEST_FIRST = 4000001;
inline constexpr uint32_t IDS_TEST_SECOND = 4000002;
inline constexpr Platform::StringTableEntry kFirstTable[] = {
    {IDS_TEST_FIRST, "IDS_TEST_FIRST", "First text %s"},
    {IDS_TEST_SECOND, "IDS_TEST_SECOND", ""},
};
inline const Platform::StringTableRegistration kFirstRegistered{kFirstTable};
// The same table registered again is not a duplicate.
inline const Platform::StringTableRegistration kFirstRegisteredAgain{kFirstTable};

TEST(StringTable, RegisteredTextsLoadAndMissingNumbersAreEmpty) {
  EXPECT_EQ(LoadResourceString(IDS_TEST_FIRST), "First text %s");
  // An empty text and a missing number both load as "", so only HasResourceString tells them
  // apart.
  EXPECT_TRUE(Platform::HasResourceString(IDS_TEST_SECOND));
  EXPECT_EQ(LoadResourceString(IDS_TEST_SECOND), "");
  EXPECT_FALSE(Platform::HasResourceString(4000999));
  EXPECT_EQ(LoadResourceString(4000999), "");
  // Whatever the order of the tests: the only duplicate is the clash made on purpose below.
  for (const std::string& line : Platform::StringTableDuplicates()) {
    EXPECT_NE(line.find("IDS_OTHER_UNIT"), std::string::npos) << line;
  }
}

TEST(StringTable, ANumberClaimedTwiceKeepsTheFirstAndIsReported) {
  static constexpr Platform::StringTableEntry kClash[] = {
      {IDS_TEST_FIRST, "IDS_OTHER_UNIT", "Other text"},
  };
  // Counted relative to what is already reported, so earlier reports do not matter.
  const size_t before = Platform::StringTableDuplicates().size();
  Platform::StringTableRegistration clash{kClash};
  EXPECT_EQ(LoadResourceString(IDS_TEST_FIRST), "First text %s");
  const auto duplicates = Platform::StringTableDuplicates();
  ASSERT_EQ(duplicates.size(), before + 1);
  EXPECT_EQ(duplicates.back(), "4000001 IDS_TEST_FIRST IDS_OTHER_UNIT");
}

}  // namespace
