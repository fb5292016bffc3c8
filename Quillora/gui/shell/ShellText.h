// The shell's texts with one value in them: a string-table text whose "%s" stands for a
// path, a name, an address or a reason. The value goes in as it is and is never read as
// a format, whatever '%' it holds.
#pragma once

#include <cstdint>
#include <string>

std::string ResourceWithText(uint32_t stringId, const std::string& value);
