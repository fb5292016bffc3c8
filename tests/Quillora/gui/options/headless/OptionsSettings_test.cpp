// The option pages' values without a window: what typed numbers become, kilobytes and
// the expiry unit as shown and stored, which controls each page enables, the first
// failing field of a check, and the autostart entry touched only when the box disagrees.
#include "Quillora/gui/options/OptionsSettings.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/setup/ScheduleSettings.h"
#include "Quillora/gui/shell/StartWithSystem.h"
#include "Quillora/gui/tools/LiveUpdateNotice.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which the autostart test relies on when
// the entry has been removed.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The tests share one temporary folder holding both data and configuration, and each begins
// without a settings file or an autostart entry. The environment variables have to be set before
// the first call that asks for a path.
class OptionsSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One private folder for the whole program: the data folder is fixed at its first use.
    static const fs::path root = [] {
      // mkdtemp writes the final name over the X's in place, so it needs a string of its own that
      // it may change.
      std::string pattern = (fs::temp_directory_path() / "options-settings-XXXXXX").string();
      // An empty path marks the failure, and SetUp then stops each test before it touches any
      // file.
      if (::mkdtemp(pattern.data()) == nullptr) return fs::path();
      return fs::path(pattern);
    }();
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    root_ = root;
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    fs::remove(GetSettingsFilePath());
    fs::remove(GetAutostartEntryPath());
  }

  static fs::path root_;
};

fs::path OptionsSettingsTest::root_;

// Values that pass every check. Tests spoil single fields of a copy, so a refusal can only come
// from the field they changed.
DeliveryValues GoodDelivery() {
  DeliveryValues values;
  values.usePeriod = true;
  values.period = "15";
  values.schedule = "10;11:30";
  values.expire = true;
  values.expireAfter = "3";
  values.expireUnit = 1;
  values.limitSize = true;
  values.maxSizeKilobytes = "100";
  values.substitute = "Friend";
  return values;
}

// Saving does not check: the number is stored as far as it can be read, even when the check has
// refused it. So "abc" and "" are stored as 0 and "-3" as -3, while "2x" passes as 2. The same
// text goes into the period and the expiry delay to show that both are read alike.
TEST_F(OptionsSettingsTest, TypedNumbersAreStoredAsFarAsTheirDigits) {
  const struct {
    const char* typed;
    int stored;     // Period and ExpireOutgoingAfter as saved
    bool accepted;  // the period passes the check
  } cases[] = {{" 15", 15, true}, {"2x", 2, true}, {"abc", 0, false}, {"-3", -3, false}, {"", 0, false}};
  for (const auto& c : cases) {
    DeliveryValues values = GoodDelivery();
    values.period = c.typed;
    values.expireAfter = c.typed;
    EXPECT_EQ(!CheckDeliveryValues(values).has_value(), c.accepted) << '"' << c.typed << '"';
    SaveDeliveryValues(values);
    EXPECT_EQ(ReadIntSettingByKey(kPeriodOption), c.stored) << '"' << c.typed << '"';
    EXPECT_EQ(ReadIntSettingByKey(kExpireAfterOption), c.stored) << '"' << c.typed << '"';
    // Read back, the text is the stored number and not what was typed: "2x" comes back as "2".
    EXPECT_EQ(ReadDeliveryValues().period, std::to_string(c.stored));
  }
  OtherValues other;
  other.maxLogSize = "2x";
  SaveOtherValues(other);
  EXPECT_EQ(ReadIntSettingByKey(kMaxLogSizeOption), 2);
}

// Bytes are divided by 1024 and rounded down for display, so 1023 shows as 0 and 1025 as 1. Typed
// kilobytes are multiplied by 1024 before they are stored.
TEST_F(OptionsSettingsTest, SizesAreShownInKilobytesAndStoredInBytes) {
  EXPECT_EQ(ReadDeliveryValues().maxSizeKilobytes, "5000");  // the default, 5120000 bytes
  const struct {
    int storedBytes;
    const char* shown;
  } shownCases[] = {{5120000, "5000"}, {1023, "0"}, {1025, "1"}, {2048, "2"}};
  for (const auto& c : shownCases) {
    WriteIntSettingByKey(c.storedBytes, kMaxSizeOption);
    EXPECT_EQ(ReadDeliveryValues().maxSizeKilobytes, c.shown) << c.storedBytes;
  }
  const struct {
    const char* typed;
    // 2097151 is the largest size that fits: times 1024 it is 2147482624, just under the int limit
    // of 2147483647. One kilobyte more makes 2147483648, which is too large.
    int storedBytes;
  } storedCases[] = {{"1", 1024}, {"5000", 5120000}, {"2097151", 2097151 * 1024}};
  for (const auto& c : storedCases) {
    DeliveryValues values = GoodDelivery();
    values.maxSizeKilobytes = c.typed;
    ASSERT_FALSE(CheckDeliveryValues(values).has_value()) << c.typed;
    SaveDeliveryValues(values);
    EXPECT_EQ(ReadIntSettingByKey(kMaxSizeOption), c.storedBytes) << c.typed;
  }
  // Kilobytes whose bytes would not fit the stored number are refused, not wrapped; with
  // the limit off they leave the stored size as it was.
  DeliveryValues huge = GoodDelivery();
  huge.maxSizeKilobytes = "2097152";
  const auto problem = CheckDeliveryValues(huge);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->control, IDC_DELIVERY_MAX_SIZE);
  huge.limitSize = false;
  EXPECT_FALSE(CheckDeliveryValues(huge).has_value());
  SaveDeliveryValues(huge);
  // Still the value from the last case of the loop above, since saving with the limit off skips
  // the size.
  EXPECT_EQ(ReadIntSettingByKey(kMaxSizeOption), 2097151 * 1024);
}

// Only 0, 1 and 2 are items of the list. Any other stored number, negative ones included, reads as
// 2, so the result can be used as an index into kExpireUnits without a further check.
TEST_F(OptionsSettingsTest, AStoredUnitOutsideTheListReadsAsDays) {
  const struct {
    int stored;
    int item;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 2}, {-1, 2}, {INT_MIN, 2}};
  for (const auto& c : cases) {
    WriteIntSettingByKey(c.stored, kExpireUnitOption);
    EXPECT_EQ(ReadDeliveryValues().expireUnit, c.item) << c.stored;
  }
  EXPECT_STREQ(kExpireUnits[ReadDeliveryValues().expireUnit], "Days");
}

// The period and schedule edits are opposites, chosen by usePeriod alone. The expiry box governs
// only its own controls, and the size limit governs the size controls together with the reply
// link.
TEST_F(OptionsSettingsTest, EnableRulesOfBothPages) {
  const struct {
    bool usePeriod, expire, limit;
    DeliveryEnables expected;
  } delivery[] = {
      {true, false, false, {true, false, false, false, false}},
      {false, false, false, {false, true, false, false, false}},
      {true, true, false, {true, false, true, false, false}},
      {true, false, true, {true, false, false, true, true}},
      {false, true, true, {false, true, true, true, true}},
  };
  for (const auto& c : delivery) {
    const DeliveryEnables got = DeliveryEnablesFor(c.usePeriod, c.expire, c.limit);
    // Names the failing row by its three inputs, for example "101" for period on, expiry off and
    // limit on.
    const std::string which = std::to_string(c.usePeriod) + std::to_string(c.expire) + std::to_string(c.limit);
    EXPECT_EQ(got.periodEdit, c.expected.periodEdit) << which;
    EXPECT_EQ(got.scheduleEdit, c.expected.scheduleEdit) << which;
    EXPECT_EQ(got.expiryControls, c.expected.expiryControls) << which;
    EXPECT_EQ(got.sizeControls, c.expected.sizeControls) << which;
    EXPECT_EQ(got.replyLink, c.expected.replyLink) << which;
  }
  const struct {
    bool logging, limit;
    bool limitBox, sizeEdit;
  } other[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}, {false, false, false, false}};
  // The limit box follows logging alone, while the size edit needs both logging and the limit.
  for (const auto& c : other) {
    const OtherEnables got = OtherEnablesFor(c.logging, c.limit);
    EXPECT_EQ(got.limitBox, c.limitBox) << c.logging << c.limit;
    EXPECT_EQ(got.sizeEdit, c.sizeEdit) << c.logging << c.limit;
  }
}

// The check stops at the first bad field and reports its control and message. The period and the
// schedule share the first place, as only the one in use is checked.
TEST_F(OptionsSettingsTest, ChecksNameTheFirstBadFieldAndWriteNothing) {
  // Every field bad at once; mending them one by one brings up the next message in turn.
  DeliveryValues values = GoodDelivery();
  values.period = "abc";
  values.expireAfter = "0";
  values.maxSizeKilobytes = "-3";
  values.substitute = "";
  const struct {
    int control;
    std::string message;
  } expected[] = {
      {IDC_DELIVERY_PERIOD, "The period must be an integer greater than zero."},
      {IDC_DELIVERY_SCHEDULE, "The schedule you have entered is invalid."},
      {IDC_DELIVERY_EXPIRE_AFTER, "The notification delay you have entered is invalid."},
      {IDC_DELIVERY_MAX_SIZE, "The message size you have entered is invalid."},
      {IDC_DELIVERY_SUBSTITUTE, kEmptySubstitute},
  };
  const std::string before = ReadFile(GetSettingsFilePath());
  // The switch mends the field just reported, so each round must name the next entry of the table.
  // The period stays "abc" to the end, and the values still pass once the custom schedule is in
  // use.
  for (size_t step = 0; step < std::size(expected); ++step) {
    const auto problem = CheckDeliveryValues(values);
    ASSERT_TRUE(problem.has_value()) << step;
    EXPECT_EQ(problem->control, expected[step].control) << step;
    EXPECT_EQ(problem->message, expected[step].message) << step;
    switch (step) {
      // The custom schedule is chosen with a bad one: the bad period is no longer looked at.
      case 0: values.usePeriod = false, values.schedule = "25:00"; break;
      case 1: values.schedule = "10;11:30;23"; break;
      case 2: values.expireAfter = "1"; break;
      case 3: values.maxSizeKilobytes = "1"; break;
      default: values.substitute = "Pal";
    }
  }
  EXPECT_FALSE(CheckDeliveryValues(values).has_value());
  EXPECT_EQ(ReadFile(GetSettingsFilePath()), before);
  // Switched off, a field is not looked at.
  DeliveryValues off = GoodDelivery();
  // Both texts would be refused if their boxes were ticked.
  off.expire = false, off.expireAfter = "x";
  off.limitSize = false, off.maxSizeKilobytes = "";
  EXPECT_FALSE(CheckDeliveryValues(off).has_value());

  // The log size counts while its box is ticked, even with logging off.
  const struct {
    bool logging, limit;
    const char* size;
    bool accepted;
  } logCases[] = {{true, true, "0", false},   {false, true, "abc", false}, {true, false, "0", true},
                  {true, true, " 5", true},   {true, true, "-1", false}};
  for (const auto& c : logCases) {
    OtherValues other;
    other.enableLogging = c.logging, other.limitLogSize = c.limit, other.maxLogSize = c.size;
    const auto problem = CheckOtherValues(other);
    EXPECT_EQ(!problem.has_value(), c.accepted) << c.size;
    if (problem) {
      EXPECT_EQ(problem->control, IDC_OTHER_MAX_LOG_SIZE);
      EXPECT_EQ(problem->message, "The maximum log size must be an integer greater than zero.");
    }
  }
}

// The first part saves every option of the page and reads it back. The second goes through the
// four combinations of an existing entry and a ticked box.
TEST_F(OptionsSettingsTest, OtherValuesRoundTripAndTheEntryChangesOnlyOnDisagreement) {
  OtherValues values;
  values.liveUpdate = true;
  values.showSplash = false;
  values.saveLayout = false;
  values.enableLogging = false;
  values.limitLogSize = false;
  values.maxLogSize = "77";
  values.logErrorsOnly = true;
  SaveOtherValues(values);
  const OtherValues read = ReadOtherValues();
  EXPECT_TRUE(read.liveUpdate);
  EXPECT_FALSE(read.showSplash);
  EXPECT_FALSE(read.saveLayout);
  EXPECT_FALSE(read.enableLogging);
  EXPECT_FALSE(read.limitLogSize);
  EXPECT_EQ(read.maxLogSize, "77");
  EXPECT_TRUE(read.logErrorsOnly);
  EXPECT_EQ(ReadIntSettingByKey(kLiveUpdate), 1);

  // An entry of a program that has moved since counts as on: a ticked box leaves it as it is.
  const std::string moved = "[Desktop Entry]\nType=Application\nExec=/old/place/quillora\n";
  // Where entry and box agree nothing is touched, so the old Exec line survives. Unticking removes
  // the entry, and ticking without one writes a new entry whose text differs from the old.
  const struct {
    bool entryBefore;
    bool box;
    bool entryAfter;
    bool keptAsWritten;
  } cases[] = {{true, true, true, true}, {true, false, false, false}, {false, true, true, false}, {false, false, false, false}};
  for (const auto& c : cases) {
    fs::remove(GetAutostartEntryPath());
    if (c.entryBefore) {
      // Opening a stream does not create folders, so the entry's folder has to be there first.
      fs::create_directories(fs::path(GetAutostartEntryPath()).parent_path());
      std::ofstream(GetAutostartEntryPath()) << moved;
    }
    EXPECT_EQ(ReadOtherValues().startWithSystem, c.entryBefore);
    values.startWithSystem = c.box;
    SaveOtherValues(values);
    EXPECT_EQ(IsStartWithSystemEnabled(), c.entryAfter) << c.entryBefore << c.box;
    // A removed entry reads as empty and so never equals the old text.
    EXPECT_EQ(ReadFile(GetAutostartEntryPath()) == moved, c.keptAsWritten) << c.entryBefore << c.box;
  }
}

}  // namespace
