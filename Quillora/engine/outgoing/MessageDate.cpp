// Date headers; see MessageDate.h.
#include "Quillora/engine/outgoing/MessageDate.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Writes the Date header from the C library's local time and the fixed English names below, with
// FormatZoneOffset supplying the zone at its end.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FormatZoneOffset(long offsetEastSeconds) {
  // Worked out on the absolute value, as the sign is written separately: -12600 seconds give 210
  // minutes, so 3 hours and 30 minutes, "-0330". Seconds short of a full minute are dropped.
  const long minutes = std::labs(offsetEastSeconds) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02ld%02ld", offsetEastSeconds < 0 ? '-' : '+', minutes / 60 % 100,
                minutes % 60);
  return text;
}

std::string FormatDateHeader(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", kDayNames[local.tm_wday % 7],
                local.tm_mday, kMonthNames[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                local.tm_min, local.tm_sec, FormatZoneOffset(local.tm_gmtoff).c_str());
  return text;
}
