// Interval units and the checks of the follow-up options (see FollowUpOptions.h).
#include "Quillora/gui/followup/FollowUpOptions.h"

#include <cctype>
#include <limits>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

ShownInterval ShowInterval(int hours) {
  if (hours > 0 && hours % kHoursPerWeek == 0) return {std::to_string(hours / kHoursPerWeek), kIntervalWeeks};
  if (hours > 0 && hours % kHoursPerDay == 0) return {std::to_string(hours / kHoursPerDay), kIntervalDays};
  return {std::to_string(hours), kIntervalHours};
}

int64_t ReadIntervalNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  // Saturated just past the int range, so a long run of digits stays out of range
  // instead of wrapping round into an acceptable number.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int>::max()} + 1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    if (value < kCap) value = value * 10 + (text[at] - '0');
  if (value > kCap) value = kCap;
  return negative ? -value : value;
}

bool IntervalToHours(int64_t number, int unit, int& hours) {
  const int64_t factor = unit == kIntervalWeeks ? kHoursPerWeek : unit == kIntervalDays ? kHoursPerDay : 1;
  if (number < 0 || number > std::numeric_limits<int>::max() / factor) return false;
  hours = static_cast<int>(number * factor);
  return true;
}

bool IsFollowUpMessageComplete(const CMimeMessage& message) {
  return !TrimText(message.GetFrom()).empty() && !TrimText(message.GetSubject()).empty();
}

FollowUpVerdict CheckFollowUpOptions(const FollowUpEntry& entry, const std::vector<std::string>& names,
                                     int editedIndex, const CMimeMessage& message) {
  FollowUpVerdict verdict;
  verdict.name = TrimText(entry.name);
  const auto refuse = [&verdict](FollowUpVerdict::Field field, uint32_t id) {
    verdict.field = field;
    verdict.messageId = id;
    return verdict;
  };
  if (verdict.name.empty()) return refuse(FollowUpVerdict::kName, IDS_FOLLOWUP_ENTER_NAME);
  for (size_t i = 0; i < names.size(); ++i)
    if (static_cast<int>(i) != editedIndex && Platform::EqualsNoCase(names[i], verdict.name))
      return refuse(FollowUpVerdict::kName, IDS_FOLLOWUP_NAME_EXISTS);
  if (!IntervalToHours(ReadIntervalNumber(entry.intervalText), entry.unit, verdict.hours))
    return refuse(FollowUpVerdict::kInterval, IDS_FOLLOWUP_WRONG_INTERVAL);
  if (!IsFollowUpMessageComplete(message)) return refuse(FollowUpVerdict::kMessage, IDS_FOLLOWUP_EDIT_MESSAGE);
  return verdict;
}
