// The phrase test as it reads: for each entry in index order, look every "|" part up
// in the whole text; the first entry whose parts are all present wins, and the
// result is the 1-based position of its first part's first occurrence (0: none).
// It is the reference that the one-pass matcher is proven against, and the
// benchmark's baseline.
#pragma once

#include <cstdint>
#include <string_view>

#include "Kelvane/PhraseHit.h"
#include "Kelvane/phrases/PhraseTables.h"

namespace kelvane {

PhraseHit FindPhraseLiteral(const PHRASETABLE &table, std::string_view text);
inline int32_t MatchPhrasesLiteral(const PHRASETABLE &table, std::string_view text)
{
    return FindPhraseLiteral(table, text).position;
}

}  // namespace kelvane
