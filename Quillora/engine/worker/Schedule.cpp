// The due test of the processing schedule.
#include "Quillora/engine/worker/Schedule.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/ScheduleEntry.h"
#include "Quillora/engine/worker/EngineClock.h"

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kFallbackPeriod = 60;

// The entries of text in order; false at the first invalid one or when there is none.
bool ReadScheduleEntries(std::string_view text, std::vector<int>& list) {
  size_t position = 0;
  int minutes = 0;
  bool any = false;
  while (ParseScheduleEntry(text, position, minutes, &position)) {
    if (minutes < 0) return false;
    list.push_back(minutes);
    any = true;
  }
  return any;
}

// The invalid value last reported; a value is reported again only after a valid schedule
// or another invalid value came in between.
std::mutex g_reportedLock;
std::string g_lastReported;

void WarnInvalidSchedule(const std::string& value) {
  {
    std::lock_guard<std::mutex> guard(g_reportedLock);
    if (value == g_lastReported) return;
    g_lastReported = value;
  }
  WriteEventLog(LOG_WARNING, "The schedule settings are invalid. Defaulting to checking every %i minutes.\n",
                kFallbackPeriod);
}

void ForgetInvalidSchedule() {
  std::lock_guard<std::mutex> guard(g_reportedLock);
  g_lastReported.clear();
}

}  // namespace

bool IsScheduleValid(std::string_view text) {
  std::vector<int> ignored;
  return ReadScheduleEntries(text, ignored);
}

void FillPeriodicSchedule(int period, std::vector<int>& list) {
  int value = 0;
  do {
    list.push_back(value);
    value += period;
  } while (value < kMinutesPerDay);
}

void GetMinutesOfDay(std::time_t last, std::time_t now, int& lastMinutes, int& nowMinutes) {
  std::tm nowLocal{};
  std::tm lastLocal{};
  ::localtime_r(&now, &nowLocal);
  ::localtime_r(&last, &lastLocal);
  nowMinutes = nowLocal.tm_hour * 60 + nowLocal.tm_min;
  lastMinutes = (lastLocal.tm_year == nowLocal.tm_year && lastLocal.tm_yday == nowLocal.tm_yday)
                    ? lastLocal.tm_hour * 60 + lastLocal.tm_min
                    : -1;
}

std::vector<int> ReadScheduleList() {
  std::vector<int> list;
  if (ReadIntSetting("Service", "UsePeriod", 1) != 0) {
    const int period = ReadIntSetting("Service", "Period", 60);
    if (period > 0) {
      FillPeriodicSchedule(period, list);
      ForgetInvalidSchedule();
    } else {
      WarnInvalidSchedule("Period=" + std::to_string(period));
      FillPeriodicSchedule(kFallbackPeriod, list);
    }
  } else {
    const std::string schedule = ReadStringSetting("Service", "Schedule", "");
    if (ReadScheduleEntries(schedule, list)) {
      ForgetInvalidSchedule();
    } else {
      // Everything read before the invalid entry is dropped with it.
      list.clear();
      WarnInvalidSchedule("Schedule=" + schedule);
      FillPeriodicSchedule(kFallbackPeriod, list);
    }
  }
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

bool IsProcessingDueAt(std::time_t now) {
  const std::vector<int> list = ReadScheduleList();
  const std::time_t last = static_cast<std::time_t>(ReadIntSetting("Service", "LastCompleted", 0));
  int lastMinutes = 0;
  int nowMinutes = 0;
  GetMinutesOfDay(last, now, lastMinutes, nowMinutes);

  // The latest scheduled minute that is not later than now.
  const auto notBelow = std::lower_bound(list.begin(), list.end(), nowMinutes);
  if (notBelow != list.end() && *notBelow == nowMinutes) return lastMinutes == -1 || lastMinutes < *notBelow;
  if (notBelow != list.begin()) {
    const int latest = *std::prev(notBelow);
    return lastMinutes == -1 || lastMinutes < latest;
  }
  // Before the day's first scheduled minute: due once on a new day, unless the day's
  // latest scheduled minute is 00:00 or 00:01.
  return lastMinutes == -1 && list.back() >= 2;
}

int IsProcessingDue() { return IsProcessingDueAt(EngineNow()) ? 1 : 0; }

int GetSendOnce() { return ReadIntSetting("Service", "SendOnce", 0); }
