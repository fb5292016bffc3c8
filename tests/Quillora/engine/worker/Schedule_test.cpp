// The due test: period and time-list schedules, the invalid forms and their warning,
// midnight, catching up, and the clock moving back.
#include "Quillora/engine/worker/Schedule.h"

#include "tests/Quillora/engine/worker/EngineFixture.h"

namespace {

using engine_test::EngineTest;

constexpr std::time_t kDay = 1773100800;  // 2026-03-10 00:00 UTC
// Day counts from kDay and may be negative: At(-1, 17, 5) is 17:05 on the day before. The fixture
// sets the time zone to UTC, so these hours are also the local ones.
constexpr std::time_t At(int day, int hour, int minute, int second = 0) {
  return kDay + day * 86400 + hour * 3600 + minute * 60 + second;
}

class ScheduleTest : public EngineTest {};

TEST_F(ScheduleTest, DueTable) {
  struct Case {
    const char* name;
    int usePeriod;
    int period;
    const char* schedule;
    // 0 is the value Send/receive writes; it falls on another day and so counts as no pass today.
    std::time_t last;  // LastCompleted
    std::time_t now;
    bool due;
  };
  // On the same day a pass is due when a listed minute lies after the last pass and not after now.
  // After 10:05 (605) the hourly list offers 660, so 10:59 (659) is too early and 11:00 is due. If
  // the last pass was on another day, the first test is due even before the first listed time, as
  // at 08:00 for 09:00;17:00. A lone 00:01 is the exception and waits at 00:00.
  const Case cases[] = {
      {"period: 10:59 after a pass at 10:05", 1, 60, "", At(0, 10, 5), At(0, 10, 59), false},
      {"period: 11:00 after a pass at 10:05", 1, 60, "", At(0, 10, 5), At(0, 11, 0), true},
      {"period: pass 10:00-11:20 served 11:00", 1, 60, "", At(0, 11, 20), At(0, 11, 59), false},
      {"period: then due at 12:00", 1, 60, "", At(0, 11, 20), At(0, 12, 0), true},
      {"period 45: 23:15 is the last time", 1, 45, "", At(0, 22, 30), At(0, 23, 59), true},
      {"period 45: 22:31 is before 23:15", 1, 45, "", At(0, 22, 30), At(0, 23, 14), false},
      {"period 1440: first test of the day", 1, 1440, "", At(-1, 23, 0), At(0, 9, 0), true},
      {"period 1440: once a day", 1, 1440, "", At(0, 0, 5), At(0, 23, 59), false},
      {"period 0 falls back to hourly", 1, 0, "", At(0, 10, 5), At(0, 11, 0), true},
      {"period -3 falls back to hourly", 1, -3, "", At(0, 10, 5), At(0, 10, 30), false},
      {"send/receive (LastCompleted 0)", 1, 60, "", 0, At(0, 10, 30), true},
      {"send/receive at 00:00 with 00:01 alone", 0, 60, "00:01", 0, At(0, 0, 0), false},
      {"list: 08:00 after yesterday's 17:05", 0, 60, "09:00;17:00", At(-1, 17, 5), At(0, 8, 0), true},
      {"list: then not until 09:00", 0, 60, "09:00;17:00", At(0, 8, 0), At(0, 8, 59), false},
      {"list: 09:00 due", 0, 60, "09:00;17:00", At(0, 8, 0), At(0, 9, 0), true},
      {"list: 00:01 alone, now 00:00", 0, 60, "00:01", At(-1, 0, 1), At(0, 0, 0), false},
      {"list: 00:01 alone, now 00:01", 0, 60, "00:01", At(-1, 0, 1), At(0, 0, 1), true},
      {"list: 00:02 alone is caught up before it", 0, 60, "0:02", At(-1, 0, 2), At(0, 0, 0), true},
      {"list: pass at 09:00:30 served 09:00", 0, 60, "09:00", At(0, 9, 0, 30), At(0, 15, 0), false},
      {"list: unsorted with duplicates", 0, 60, "17:00;08:30;08:30", At(0, 8, 31), At(0, 16, 59), false},
      {"list: 17:00 of that list", 0, 60, "17:00;08:30;08:30", At(0, 8, 31), At(0, 17, 0), true},
      {"list: 24:30 reads as 00:30 (caught up before it)", 0, 60, "24:30", At(-1, 12, 0), At(0, 0, 29), true},
      {"list: empty falls back to hourly", 0, 60, "", At(0, 10, 5), At(0, 10, 59), false},
      {"list: invalid entry drops the rest", 0, 60, "10:30;25:00", At(0, 10, 5), At(0, 10, 45), false},
      {"midnight: a new day is due at 00:00", 1, 60, "", At(-1, 23, 30), At(0, 0, 0), true},
      {"midnight: pass at 23:59 then 00:00 new day", 1, 60, "", At(-1, 23, 59, 59), At(0, 0, 0, 1), true},
      {"clock back: pass at 11:20, now 10:30", 1, 60, "", At(0, 11, 20), At(0, 10, 30), false},
      {"clock back: still not at 11:59", 1, 60, "", At(0, 11, 20), At(0, 11, 59), false},
      {"clock back over midnight: pass tomorrow", 1, 60, "", At(1, 9, 0), At(0, 10, 30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four settings are written for each case, since values from the case before stay in the
    // file.
    WriteIntSetting(c.usePeriod, "Service", "UsePeriod");
    WriteIntSetting(c.period, "Service", "Period");
    WriteStringSetting(c.schedule, "Service", "Schedule");
    // The times used here are near 1.77 billion and fit a signed 32-bit value.
    WriteIntSetting(static_cast<int32_t>(c.last), "Service", "LastCompleted");
    EXPECT_EQ(IsProcessingDueAt(c.now), c.due);
  }
}

TEST_F(ScheduleTest, ListsOfPeriodsAndTimes) {
  std::vector<int> list;
  FillPeriodicSchedule(45, list);
  // 1440 / 45 gives 32 times, from 0 to 31 * 45 = 1395 (23:15). The next would be 1440, which is
  // already the following midnight.
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list.front(), 0);
  EXPECT_EQ(list.back(), 1395);
  list.clear();
  FillPeriodicSchedule(1440, list);
  // A period of a whole day leaves midnight as its single time.
  EXPECT_EQ(list, std::vector<int>{0});

  WriteIntSetting(0, "Service", "UsePeriod");
  WriteStringSetting("17:00;08:30;08:30", "Service", "Schedule");
  // Sorted and without the duplicate: 8 * 60 + 30 = 510 and 17 * 60 = 1020.
  EXPECT_EQ(ReadScheduleList(), (std::vector<int>{510, 1020}));
  WriteStringSetting("24:00;9;9:;7:5; 12:00;abc", "Service", "Schedule");
  // 24:00 becomes 0, 7:5 is 7 * 60 + 5 = 425, "9" and "9:" are both 540 and appear once, and the
  // blank before 12:00 does no harm (720). "abc" adds no value of its own.
  EXPECT_EQ(ReadScheduleList(), (std::vector<int>{0, 425, 540, 720}));
}

TEST_F(ScheduleTest, Validity) {
  // The minutes may be left out and one closing semicolon is allowed, but an entry without an hour
  // or an empty entry between others is not. Hour 24 passes and 25 fails, minute 60 fails, and
  // letters pass as "ab" shows.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"08:00;12:30;17:00", true}, {"9", true},  {"9:", true},      {"24:30", true}, {"ab", true},
      {"08:00;", true},             {"", false},  {":30", false},    {"25:00", false}, {"12:60", false},
      {"08:00;;12:00", false},      {";", false}, {"08:00;:1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsScheduleValid(c.text), c.valid);
  }
}

TEST_F(ScheduleTest, AnInvalidValueIsReportedOnceUntilItChanges) {
  const std::string warning = "The schedule settings are invalid. Defaulting to checking every 60 minutes.";
  WriteIntSetting(0, "Service", "Period");
  // Three tests of the same invalid period, at 10:00, 10:01 and 10:02, give a single warning.
  for (int i = 0; i < 3; ++i) IsProcessingDueAt(At(0, 10, i));
  EXPECT_EQ(CountInLog(warning), 1);
  // Another invalid value counts as a change, so it is reported once more although no valid one
  // came between.
  WriteIntSetting(-5, "Service", "Period");
  IsProcessingDueAt(At(0, 10, 4));
  IsProcessingDueAt(At(0, 10, 5));
  EXPECT_EQ(CountInLog(warning), 2);
  // Switching to the list brings in a different invalid setting, where 99 is no minute, and with
  // it the third warning.
  WriteIntSetting(0, "Service", "UsePeriod");
  WriteStringSetting("10:00;x:99", "Service", "Schedule");
  IsProcessingDueAt(At(0, 10, 6));
  IsProcessingDueAt(At(0, 10, 7));
  EXPECT_EQ(CountInLog(warning), 3);
  // Valid again, then the same invalid value: reported again.
  WriteStringSetting("10:00", "Service", "Schedule");
  // This test is what notices the valid value. Without it the list would seem unchanged and the
  // fourth warning would not come.
  IsProcessingDueAt(At(0, 10, 8));
  WriteStringSetting("10:00;x:99", "Service", "Schedule");
  IsProcessingDueAt(At(0, 10, 9));
  EXPECT_EQ(CountInLog(warning), 4) << LogText();
}

TEST_F(ScheduleTest, MinutesOfDay) {
  int last = 0;
  int now = 0;
  GetMinutesOfDay(At(0, 9, 59, 59), At(0, 17, 3, 30), last, now);
  // Seconds are dropped: 9:59:59 gives 9 * 60 + 59 = 599 and 17:03:30 gives 17 * 60 + 3 = 1023.
  EXPECT_EQ(last, 599);
  EXPECT_EQ(now, 1023);
  GetMinutesOfDay(At(-365, 17, 3), At(0, 17, 3), last, now);  // same day of another year
  // -1 means no pass today. It lies before minute 0, so even a time at midnight still counts as
  // open.
  EXPECT_EQ(last, -1);
  GetMinutesOfDay(0, At(0, 0, 0), last, now);
  // A LastCompleted of 0 is treated as another day too, also when now is exactly midnight.
  EXPECT_EQ(last, -1);
  EXPECT_EQ(now, 0);
}

}  // namespace
