// Subscribe and unsubscribe requests: a keyword of the table in the subject or in
// the first body line of the prepared (lower-cased) text.
#pragma once

#include <cstdint>
#include <string_view>

#include "Kelvane/phrases/PhraseTables.h"

namespace kelvane {

// 1 when a keyword of `keywords` occurs in the subject or the first body line.
int32_t HasRequestKeyword(std::string_view text, const PHRASETABLE &keywords);

}  // namespace kelvane
