// Interval units and the checks of the follow-up options (see FollowUpOptions.h).
#include "Quillora/gui/followup/FollowUpOptions.h"

#include "Quillora/Shared/Mime/MessageCompleteness.h"

#include <limits>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/TextScanners.h"

// Converts follow-up intervals between stored hours and the number and unit shown, and judges a
// whole entry. Weeks are tried before days because every multiple of 168 also divides by 24: 336
// hours shows as 2 weeks, 48 as 2 days, 36 as 36 hours. IntervalToHours goes the other way, and
// CheckFollowUpOptions uses it for the typed interval, leaving at the first test that fails.
ShownInterval ShowInterval(int hours) {
  if (hours > 0 && hours % kHoursPerWeek == 0) return {std::to_string(hours / kHoursPerWeek), kIntervalWeeks};
  if (hours > 0 && hours % kHoursPerDay == 0) return {std::to_string(hours / kHoursPerDay), kIntervalDays};
  return {std::to_string(hours), kIntervalHours};
}

bool IntervalToHours(int number, int unit, int& hours) {
  const int factor = unit == kIntervalWeeks ? kHoursPerWeek : unit == kIntervalDays ? kHoursPerDay : 1;
  // Dividing the limit keeps the test itself from overflowing. With a 32-bit int, 12782640 weeks
  // (2147483520 hours) is the largest accepted; a refusal leaves hours unchanged.
  if (number < 0 || number > std::numeric_limits<int>::max() / factor) return false;
  hours = number * factor;
  return true;
}

FollowUpVerdict CheckFollowUpOptions(const FollowUpEntry& entry, const std::vector<std::string>& names,
                                     int editedIndex, const CMimeMessage& message) {
  FollowUpVerdict verdict;
  verdict.name = TrimText(entry.name);
  // Fills the one shared verdict, so a refusal still carries the trimmed name.
  const auto refuse = [&verdict](FollowUpVerdict::Field field, uint32_t id) {
    verdict.field = field;
    verdict.messageId = id;
    return verdict;
  };
  if (verdict.name.empty()) return refuse(FollowUpVerdict::kName, IDS_FOLLOWUP_ENTER_NAME);
  for (size_t i = 0; i < names.size(); ++i)
    if (static_cast<int>(i) != editedIndex && Platform::EqualsNoCase(names[i], verdict.name))
      return refuse(FollowUpVerdict::kName, IDS_FOLLOWUP_NAME_EXISTS);
  if (!IntervalToHours(ReadTypedNumber(entry.intervalText), entry.unit, verdict.hours))
    return refuse(FollowUpVerdict::kInterval, IDS_FOLLOWUP_WRONG_INTERVAL);
  if (!IsMessageComplete(message)) return refuse(FollowUpVerdict::kMessage, IDS_FOLLOWUP_EDIT_MESSAGE);
  return verdict;
}
