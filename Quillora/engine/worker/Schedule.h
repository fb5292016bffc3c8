// When a processing pass is due: the period or the list of times of day in [Service].
//
// Both forms become one sorted list of minutes of the day (0..1439, never empty); a pass
// is due when a listed minute has come since the last completed pass ([Service]
// LastCompleted). Every test reads the settings afresh, so a change applies at the
// worker's next cycle. An invalid schedule never stops processing: it falls back to every
// 60 minutes and says so in the log, once for each distinct invalid value rather than at
// every test (about once a second).
#pragma once

#include <ctime>
#include <string_view>
#include <vector>

// True only for a text with one or more entries, none of them malformed; "" is rejected.
bool IsScheduleValid(std::string_view text);

// Appends 0, period, 2 * period, ... while below 1440. period must be at least 1.
void FillPeriodicSchedule(int period, std::vector<int>& list);

// nowMinutes: hour * 60 + minute of now in local time; lastMinutes: the same of last, or
// -1 when last lies on another local calendar day.
void GetMinutesOfDay(std::time_t last, std::time_t now, int& lastMinutes, int& nowMinutes);

// The schedule list of the current settings, sorted and without duplicates.
std::vector<int> ReadScheduleList();

// Whether a pass is due at now / at the engine clock's now.
bool IsProcessingDueAt(std::time_t now);
int IsProcessingDue();

// [Service] SendOnce (default 0).
int GetSendOnce();
