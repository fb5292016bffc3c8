// Times of the data model stored as decimal text: seconds since 1 January 1970.
//
// They are written and read as 64-bit numbers. A time that fits 32 bits keeps the text the
// "%i" form always gave it, so files of earlier versions read the same; a time after
// January 2038 is stored whole instead of as its low 32 bits, which would read back as a
// date in 1901 and make every follow-up due at once.
#pragma once

#include <cstdint>
#include <string>

std::string FormatStoredTime(int64_t seconds);
// The leading decimal number of the text, read as atoi reads it but 64 bits wide; 0 for
// an empty or non-numeric text, and the nearest limit for a number beyond 64 bits.
int64_t ParseStoredTime(const std::string& text);
