/*
 * Checks the parser that reads a schedule text one entry at a time, and the two process-wide stop
 * flags. Each parser call takes a start position and gives minutes since midnight plus the
 * position for the next call; it answers false once the text is used up. A malformed entry still
 * answers true, with -1 minutes, so a caller can step past it.
 */
#include "Quillora/store/ScheduleEntry.h"

#include <thread>

#include <gtest/gtest.h>

#include "Quillora/store/StopRequest.h"

namespace {

TEST(ScheduleEntry, Entries) {
  struct Case {
    const char* text;
    size_t start;
    bool answer;
    int minutes;  // -2: not written
    size_t next;  // 999: not written
  };
  const Case cases[] = {
      {"8:30", 0, true, 510, 4},
      {"08:05;17:45", 0, true, 485, 6},
      {"08:05;17:45", 6, true, 1065, 11},
      {"24:00", 0, true, 0, 5},  // hour 24 counts as 0
      {"24:59", 0, true, 59, 5},
      {"25:00", 0, true, -1, 5},
      {"-1:00", 0, true, -1, 5},
      {"12:60", 0, true, -1, 5},
      {"12:-5", 0, true, -1, 5},
      {"7", 0, true, 420, 1},      // no ":": minutes empty, read as 0
      {"7:", 0, true, 420, 2},
      {":30", 0, true, -1, 3},     // empty hours
      {";9:00", 0, true, -1, 1},   // empty entry
      {"9:15x;", 0, true, 555, 6}, // atoi stops at the first non-digit
      {"ab:cd", 0, true, 0, 5},
      {"99999999999999999999:00", 0, true, -1, 23},
      {"8:30", 4, false, -2, 999}, // at the end: no entry
      {"8:30", 10, false, -2, 999},
      {"", 0, false, -2, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.start));
    int minutes = -2;
    size_t next = 999;
    EXPECT_EQ(ParseScheduleEntry(c.text, c.start, minutes, &next), c.answer);
    EXPECT_EQ(minutes, c.minutes);
    EXPECT_EQ(next, c.next);
  }
  int minutes = 0;
  EXPECT_TRUE(ParseScheduleEntry("6:00;7:00", 0, minutes));  // without a next position
  EXPECT_EQ(minutes, 360);
}

TEST(StopRequest, EitherFlagStopsAndAnyThreadSeesIt) {
  EXPECT_FALSE(IsStopRequested());
  SetServerStopRequested(true);
  bool seen = false;
  // Joining before the check makes the thread's write to seen visible here without a race.
  std::thread([&] { seen = IsStopRequested(); }).join();
  EXPECT_TRUE(seen);
  SetServerStopRequested(false);
  SetExitRequested(true);
  EXPECT_TRUE(IsStopRequested());
  SetExitRequested(false);
  EXPECT_FALSE(IsStopRequested());
}

}  // namespace
