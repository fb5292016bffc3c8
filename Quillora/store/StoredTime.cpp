// Times stored as decimal text (see StoredTime.h).
#include "Quillora/store/StoredTime.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

std::string FormatStoredTime(int64_t seconds)
{
    // The longest value, -9223372036854775808, has 20 characters and needs 21 bytes with its
    // terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, seconds);
    return text;
}

int64_t ParseStoredTime(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}
