// The follow-up choices of a prospect: the live follow-ups in order, which one is its next,
// what choosing one stores (read back, the chosen one is the next), and how the last
// contact time reads.
#include "Quillora/gui/prospects/FollowUpChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Quillora/engine/followup/FollowUpSeries.h"

namespace {

CFollowUpSeries Series(std::vector<std::pair<const char*, bool>> rows) {
  std::vector<CFollowUpSeries::Row> series;
  for (const auto& [name, live] : rows) series.push_back({live, std::string("{id-") + name + "}", name, 24});
  return CFollowUpSeries(std::move(series));
}

TEST(FollowUpChoice, LiveRowsInOrderAndChoosingOneMakesItTheNext) {
  const std::vector<std::vector<std::pair<const char*, bool>>> seriesCases = {
      {{"Welcome", true}, {"Gone", false}, {"Tips", true}, {"Offer", true}},
      {{"Gone", false}, {"First", true}, {"Second", true}, {"Gone too", false}},
      {{"Only", true}},
      {},
  };
  for (const auto& rows : seriesCases) {
    const CFollowUpSeries series = Series(rows);
    const FollowUpChoices choices = ListFollowUpChoices(series);
    std::vector<std::string> liveNames;
    for (const auto& [name, live] : rows)
      if (live) liveNames.push_back(name);
    EXPECT_EQ(choices.names, liveNames);
    ASSERT_EQ(choices.positions.size(), liveNames.size());
    for (size_t choice = 0; choice < choices.positions.size(); ++choice) {
      EXPECT_EQ(choices.IndexOf(choices.positions[choice]), static_cast<int>(choice));
      const std::string stored = LastFollowUpIdForChoice(choices, choice, series);
      // The first starts the series over; a later one names the live follow-up before it.
      EXPECT_EQ(stored.empty(), choice == 0) << choices.names[choice];
      EXPECT_EQ(series.GetNextPosition(stored), choices.positions[choice]) << choices.names[choice];
    }
  }
}

TEST(FollowUpChoice, NoChoiceStandsForNoneStoppedOrADeletedRow) {
  const CFollowUpSeries series = Series({{"Welcome", true}, {"Gone", false}, {"Tips", true}});
  const FollowUpChoices choices = ListFollowUpChoices(series);
  const struct {
    std::string lastId;
    int index;
  } cases[] = {
      {"", 0},                  // never followed up: the first comes next
      {"{id-Welcome}", 1},      // had the first
      {"{id-Tips}", -1},        // had the last: none comes
      {"STOP", -1},             // stopped
      {"{id-Gone}", -1},        // names a deleted follow-up
  };
  for (const auto& c : cases) EXPECT_EQ(choices.IndexOf(series.GetNextPosition(c.lastId)), c.index) << c.lastId;
  EXPECT_THROW(LastFollowUpIdForChoice(choices, 2, series), std::out_of_range);
}

TEST(LastContactTime, NoneForZeroElseTheLocalTime) {
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  const struct {
    const char* zone;
    int64_t seconds;
    const char* text;
  } cases[] = {
      {"UTC0", 0, "(none)"},
      {"UTC0", 1700000000, "Tuesday, November 14, 2023 22:13"},
      {"XXX-2", 1700000000, "Wednesday, November 15, 2023 00:13"},  // two hours east
      {"UTC0", 4102444800, "Friday, January 01, 2100 00:00"},        // past 32-bit seconds
  };
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(FormatLastContactTime(c.seconds), c.text) << c.zone << " " << c.seconds;
  }
  if (before) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
