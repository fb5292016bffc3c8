// The "Date" header of an outgoing message: RFC 5322 date-time with fixed English day and
// month names and the local offset from UTC that the C library knows for that moment
// (daylight saving included). No locale is read or changed, so another thread's locale
// never reaches the header.
#pragma once

#include <ctime>
#include <string>

// "+hhmm" or "-hhmm" for an offset east of UTC in seconds; zero is "+0000".
std::string FormatZoneOffset(long offsetEastSeconds);
// "Tue, 09 Mar 2004 14:05:09 +0100" for the moment in local time.
std::string FormatDateHeader(std::time_t moment);
