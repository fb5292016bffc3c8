// Where a prospect stands in its autoresponder's follow-up series, as the prospect windows
// show it and let the user move it.
//
// The choices offered are the live follow-ups in series order. Picking one makes it the
// prospect's next follow-up, which is said through the prospect's last follow-up column:
// the first choice writes the empty text (the series starts over), any later one the
// identifier of the live follow-up before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFollowUpSeries;

struct FollowUpChoices {
  std::vector<std::string> names;
  std::vector<int> positions;  // the series row of each choice

  // The choice that stands for the series row, or -1 (none, stopped, a deleted row).
  int IndexOf(int position) const;
};

FollowUpChoices ListFollowUpChoices(const CFollowUpSeries& series);

// What the prospect's last follow-up column is to hold after choice (an index into
// choices; out of range throws).
std::string LastFollowUpIdForChoice(const FollowUpChoices& choices, size_t choice, const CFollowUpSeries& series);

// "(none)" for 0; otherwise the time in the local zone, as "Monday, March 02, 2026 14:05";
// "" for a time the C library cannot place.
std::string FormatLastContactTime(int64_t seconds);
