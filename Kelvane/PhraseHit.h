// Where a phrase table matched a text: the 1-based position of the deciding entry's
// first part (0: no entry matched) and that entry's index in its table. Both phrase
// matchers report it, and must report the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane {

struct PhraseHit {
    int32_t position = 0;
    size_t entry = 0;
    bool Found() const { return position > 0; }
};

}  // namespace kelvane
