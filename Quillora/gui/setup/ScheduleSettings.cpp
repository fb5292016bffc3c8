// The wizard's schedule and substitute values; see ScheduleSettings.h.
#include "Quillora/gui/setup/ScheduleSettings.h"

#include <cctype>
#include <climits>

#include "Quillora/gui/setup/SetupStrings.h"

// Carries the schedule values between the settings store and the wizard page as plain text.
// ParsePeriod serves both the check and the save, so the number stored is the one that was
// checked. SaveScheduleValues checks nothing itself: CheckScheduleValues has to pass first, or a
// bad period is stored as 0 or as a negative number.
ScheduleValues ReadScheduleValues() {
  return {std::to_string(ReadIntSettingByKey(kPeriodKey)), ReadStringSettingByKey(kSubstituteNameKey)};
}

int ParsePeriod(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
    // The limit is tested after each digit, so value is at most INT_MAX before it is multiplied
    // and long long cannot overflow: "2147483648" goes from 214748364 to 2147483648 and gives 0.
    value = value * 10 + (text[at] - '0');
    // Beyond an int the number means nothing the schedule could use.
    if (value > INT_MAX) return 0;
  }
  return static_cast<int>(negative ? -value : value);
}

std::optional<ScheduleProblem> CheckScheduleValues(const ScheduleValues& values) {
  if (ParsePeriod(values.periodText) <= 0) return ScheduleProblem{ScheduleField::kPeriod, LoadResourceString(IDS_PERIOD_NOT_POSITIVE)};
  if (values.substitute.empty()) return ScheduleProblem{ScheduleField::kSubstitute, kEmptySubstitute};
  return std::nullopt;
}

void SaveScheduleValues(const ScheduleValues& values) {
  WriteIntSettingByKey(1, kUsePeriodKey);
  WriteIntSettingByKey(ParsePeriod(values.periodText), kPeriodKey);
  WriteStringSetting(values.substitute, kSubstituteNameKey.section, kSubstituteNameKey.key);
}
