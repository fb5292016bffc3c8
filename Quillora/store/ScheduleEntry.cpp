// One "hh:mm" entry of a schedule text.
#include "Quillora/store/ScheduleEntry.h"

#include <cctype>
#include <cstdint>

namespace {

// atoi's reading (leading blanks, a sign, digits up to the first other character), but
// saturating instead of overflowing, so a long digit run is simply out of range.
long ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < INT32_MAX) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

bool ParseScheduleEntry(std::string_view text, size_t start, int& minutes, size_t* next) {
  if (start >= text.size()) return false;
  const size_t end = text.find(';', start);
  std::string_view entry = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (next != nullptr) *next = end == std::string_view::npos ? text.size() : end + 1;

  const size_t colon = entry.find(':');
  const std::string_view hoursText = entry.substr(0, colon);
  const std::string_view minutesText =
      colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);
  if (hoursText.empty()) {
    minutes = -1;
    return true;
  }
  const long hours = ReadNumber(hoursText);
  const long mins = ReadNumber(minutesText);
  if (hours < 0 || hours > 24 || mins < 0 || mins > 59) {
    minutes = -1;
    return true;
  }
  minutes = static_cast<int>(mins + 60 * (hours == 24 ? 0 : hours));
  return true;
}
