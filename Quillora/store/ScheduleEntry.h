// Reading one entry of a schedule text: "hh:mm" entries separated by ";".
#pragma once

#include <cstddef>
#include <string_view>

// Reads the entry that starts at start (up to the next ";" or the end) and answers true;
// false, writing nothing, when start is at or past the end of the text. next (when given)
// is set just past the ";" or to the text's length. The entry splits at its first ":"
// into hours and minutes (no ":" or nothing after it: minutes are empty); minutes gets
// -1 when the hours are empty, or when the hours read as a number (as atoi does) fall
// outside 0..24 or the minutes outside 0..59; otherwise minutes + 60 * hours, with hour
// 24 counted as 0. A -1 entry still answers true.
bool ParseScheduleEntry(std::string_view text, size_t start, int& minutes, size_t* next = nullptr);
