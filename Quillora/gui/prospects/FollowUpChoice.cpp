// A prospect's place in the follow-up series; see FollowUpChoice.h.
#include "Quillora/gui/prospects/FollowUpChoice.h"

#include <ctime>

#include "Platform/StringTable.h"
#include "Quillora/engine/followup/FollowUpSeries.h"
#include "Quillora/engine/followup/FollowUpStrings.h"

// Turns a follow-up series into a pick list and a pick back into the identifier that records it.
// Names and positions run in parallel, and choices must come from the same series they are later
// used with.
int FollowUpChoices::IndexOf(int position) const {
  for (size_t i = 0; i < positions.size(); ++i)
    if (positions[i] == position) return static_cast<int>(i);
  return -1;
}

FollowUpChoices ListFollowUpChoices(const CFollowUpSeries& series) {
  FollowUpChoices choices;
  for (int position = 0; position < series.GetCount(); ++position) {
    // With rows 0 and 2 live and row 1 not, positions becomes {0, 2}: choice 1 means row 2, and
    // IndexOf(1) gives -1.
    if (!series.GetRow(position).live) continue;
    choices.names.push_back(series.GetRow(position).name);
    choices.positions.push_back(position);
  }
  return choices;
}

std::string LastFollowUpIdForChoice(const FollowUpChoices& choices, size_t choice, const CFollowUpSeries& series) {
  int position = choices.positions.at(choice);
  // Choice 0 yields the empty text even when its row is not row 0.
  if (choice > 0 && position > 0 && position < series.GetCount()) {
    // The prospect has "had" the live follow-up before the chosen one, so the chosen one
    // comes next.
    position = series.FindPrev(position);
    if (series.IsRow(position)) return series.GetRow(position).identifier;
  }
  return std::string();
}

std::string FormatLastContactTime(int64_t seconds) {
  if (seconds == 0) return Platform::LoadResourceString(IDS_FOLLOWUP_NONE);
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return std::string();
  char text[128];
  const size_t length = std::strftime(text, sizeof text, "%A, %B %d, %Y %H:%M", &local);
  // strftime returns 0 when the text does not fit, which gives an empty string.
  return std::string(text, length);
}
