// The one way every phrase and keyword table is filled from its constant entries.
//
// Promises what the classifier relies on: the table first loses whatever it held, then has
// exactly as many elements as there are entries, each assigned in index order with its full
// length (an entry is a counted byte string, never cut at a zero byte).
#pragma once

#include "Kelvane/phrases/PhraseTables.h"

#include <span>
#include <string_view>

namespace kelvane {

void FillPhraseTable(PHRASETABLE& table, std::span<const std::string_view> entries);

}  // namespace kelvane
