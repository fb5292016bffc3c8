// The follow-up options without a window: intervals shown in their largest whole unit and
// read back, and the first refusal of what the user entered (name, duplicate name in any
// letter case, interval, message).
#include "Quillora/gui/followup/FollowUpOptions.h"

#include <gtest/gtest.h>

#include <limits>

#include "Quillora/Shared/Mime/MimeMessage.h"

namespace {

TEST(FollowUpInterval, ShownInTheLargestWholeUnit) {
  struct Case {
    int hours;
    const char* number;
    int unit;
  };
  const Case cases[] = {
      {48, "2", kIntervalDays},  {336, "2", kIntervalWeeks}, {30, "30", kIntervalHours},
      {0, "0", kIntervalHours},  {168, "1", kIntervalWeeks}, {24, "1", kIntervalDays},
      {192, "8", kIntervalDays}, {1, "1", kIntervalHours},   {-24, "-24", kIntervalHours},
  };
  for (const Case& c : cases) {
    const ShownInterval shown = ShowInterval(c.hours);
    EXPECT_EQ(shown.number, c.number) << c.hours;
    EXPECT_EQ(shown.unit, c.unit) << c.hours;
    // What is shown reads back as the same hours.
    int hours = -1;
    if (c.hours >= 0) {
      EXPECT_TRUE(IntervalToHours(std::stoi(shown.number), shown.unit, hours));
      EXPECT_EQ(hours, c.hours);
    }
  }
}

TEST(FollowUpInterval, HoursOfEachUnitAndTheRangeThatFits) {
  int hours = -1;
  EXPECT_TRUE(IntervalToHours(3, kIntervalHours, hours));
  EXPECT_EQ(hours, 3);
  EXPECT_TRUE(IntervalToHours(3, kIntervalDays, hours));
  EXPECT_EQ(hours, 72);
  EXPECT_TRUE(IntervalToHours(3, kIntervalWeeks, hours));
  EXPECT_EQ(hours, 504);
  const int maxWeeks = std::numeric_limits<int>::max() / kHoursPerWeek;
  EXPECT_TRUE(IntervalToHours(maxWeeks, kIntervalWeeks, hours));
  EXPECT_EQ(hours, maxWeeks * kHoursPerWeek);
  hours = 5;
  EXPECT_FALSE(IntervalToHours(maxWeeks + 1, kIntervalWeeks, hours));
  EXPECT_FALSE(IntervalToHours(-1, kIntervalHours, hours));
  EXPECT_EQ(hours, 5);
}

CMimeMessage Message(const char* from, const char* subject) {
  CMimeMessage message;
  if (*from) message.SetFrom(from);
  if (*subject) message.SetSubject(subject);
  return message;
}

TEST(FollowUpOptionsCheck, FirstRefusalInTheDialogsOrder) {
  const std::vector<std::string> names = {"Welcome", "Second", "Third"};
  const CMimeMessage complete = Message("me@x.org", "Hello");
  struct Case {
    const char* name;
    const char* interval;
    int unit;
    int editedIndex;
    CMimeMessage message;
    FollowUpVerdict::Field field;
    uint32_t id;
    const char* storedName;
    int hours;
  };
  const Case cases[] = {
      {"  ", "1", kIntervalHours, -1, complete, FollowUpVerdict::kName, IDS_FOLLOWUP_ENTER_NAME, "", 0},
      // Another follow-up's name in other letters is refused; the edited one's own is not.
      {"WELCOME", "1", kIntervalHours, 1, complete, FollowUpVerdict::kName, IDS_FOLLOWUP_NAME_EXISTS, "WELCOME", 0},
      {" second ", "1", kIntervalHours, -1, complete, FollowUpVerdict::kName, IDS_FOLLOWUP_NAME_EXISTS, "second", 0},
      {"welcome ", "2", kIntervalDays, 0, complete, FollowUpVerdict::kNone, 0, "welcome", 48},
      {"New", "-1", kIntervalHours, -1, complete, FollowUpVerdict::kInterval, IDS_FOLLOWUP_WRONG_INTERVAL, "New", 0},
      // Digits beyond the int range read as its largest value, which fits as hours only.
      {"New", "99999999999", kIntervalHours, -1, complete, FollowUpVerdict::kNone, 0, "New",
       std::numeric_limits<int>::max()},
      {"New", "99999999999", kIntervalDays, -1, complete, FollowUpVerdict::kInterval, IDS_FOLLOWUP_WRONG_INTERVAL,
       "New", 0},
      {"New", " +2x", kIntervalDays, -1, complete, FollowUpVerdict::kNone, 0, "New", 48},
      {"New", "20000000", kIntervalWeeks, -1, complete, FollowUpVerdict::kInterval, IDS_FOLLOWUP_WRONG_INTERVAL, "New",
       0},
      // Letters read as 0 hours.
      {"New", "soon", kIntervalWeeks, -1, complete, FollowUpVerdict::kNone, 0, "New", 0},
      {"New", "3", kIntervalWeeks, -1, Message("me@x.org", " "), FollowUpVerdict::kMessage, IDS_FOLLOWUP_EDIT_MESSAGE,
       "New", 504},
      {"New", "3", kIntervalWeeks, -1, Message("", "Hello"), FollowUpVerdict::kMessage, IDS_FOLLOWUP_EDIT_MESSAGE,
       "New", 504},
      // The name is tested before the interval, the interval before the message.
      {"", "-5", kIntervalHours, -1, Message("", ""), FollowUpVerdict::kName, IDS_FOLLOWUP_ENTER_NAME, "", 0},
      {"N", "-5", kIntervalHours, -1, Message("", ""), FollowUpVerdict::kInterval, IDS_FOLLOWUP_WRONG_INTERVAL, "N",
       0},
  };
  for (const Case& c : cases) {
    const FollowUpVerdict verdict =
        CheckFollowUpOptions({c.name, c.interval, c.unit}, names, c.editedIndex, c.message);
    SCOPED_TRACE(std::string(c.name) + " / " + c.interval);
    EXPECT_EQ(verdict.field, c.field);
    EXPECT_EQ(verdict.messageId, c.id);
    EXPECT_EQ(verdict.name, c.storedName);
    if (c.field == FollowUpVerdict::kNone || c.field == FollowUpVerdict::kMessage) {
      EXPECT_EQ(verdict.hours, c.hours);
    }
  }
  EXPECT_FALSE(LoadResourceString(IDS_FOLLOWUP_NAME_EXISTS).empty());
}

}  // namespace
