// The wizard's first questions without a window: how often the server runs and the text
// that stands in for a missing name.
//
// Promises: the period is read as a decimal integer after leading blanks ("abc" is 0,
// " 15" is 15, "15x" is 15); the check names the first bad field and writes nothing; the
// save writes [Service] UsePeriod 1, Period and SubstituteName.
#pragma once

#include <optional>
#include <string>

#include "Quillora/Shared/Utility/Settings.h"

inline constexpr CSettingKey kPeriodKey{"Service", "Period", "", 60};
inline constexpr CSettingKey kUsePeriodKey{"Service", "UsePeriod", "", 1};
inline constexpr CSettingKey kSubstituteNameKey{"Service", "SubstituteName", "Friend", 0};

inline constexpr const char* kEmptySubstitute =
    "Please enter a substitute for an empty name field.\n\nThis substitute is used in all outgoing messages to "
    "resolve a name field whenever the prospect has no name.";

struct ScheduleValues {
  std::string periodText;
  std::string substitute;
};

// The period as stored now, in decimal, and the substitute.
ScheduleValues ReadScheduleValues();

// The leading decimal number of the text after blanks; 0 when there is none. A number too
// large for an int counts as bad (0).
int ParsePeriod(const std::string& text);

enum class ScheduleField { kPeriod, kSubstitute };
struct ScheduleProblem {
  ScheduleField field;
  std::string message;
};
std::optional<ScheduleProblem> CheckScheduleValues(const ScheduleValues& values);

void SaveScheduleValues(const ScheduleValues& values);
