// The phrase test in one pass over the text. All distinct "|" parts of the given
// tables go into one Aho-Corasick automaton; a scan records the first occurrence of
// every part, and each table is then decided from those positions exactly as the
// literal test decides it (MatchPhrasesLiteral): entries in index order, every part
// present, result the 1-based position of the first part's first occurrence, an
// empty part present at position 1 of any non-empty text.
//
// Built once when the library loads and read-only afterwards; scans may run on
// several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Kelvane/PhraseHit.h"
#include "Kelvane/phrases/PhraseTables.h"

namespace kelvane {

class PhraseMatcher {
public:
    // First occurrence of every distinct part in one text.
    struct Occurrences {
        std::vector<uint32_t> firstEnd;  // 1-based end of the first occurrence; 0: absent
        bool textIsEmpty = true;
    };

    explicit PhraseMatcher(std::span<const PHRASETABLE *const> tables);

    Occurrences Scan(std::string_view text) const;
    // The result of the literal test for table `tableIndex` (in constructor order).
    PhraseHit Find(size_t tableIndex, const Occurrences &occurrences) const;
    int32_t Match(size_t tableIndex, const Occurrences &occurrences) const
    {
        return Find(tableIndex, occurrences).position;
    }
    int32_t Match(size_t tableIndex, std::string_view text) const { return Match(tableIndex, Scan(text)); }

    size_t StateCount() const { return output_.size(); }
    size_t ClassCount() const { return classCount_; }

private:
    static constexpr uint32_t EmptyPart = UINT32_MAX;
    struct Phrase {
        uint32_t firstPart;  // index into partIds_
        uint32_t endPart;
    };

    uint32_t AddPart(std::string_view part);

    std::vector<std::vector<Phrase>> tables_;
    std::vector<uint32_t> partIds_;
    std::vector<uint32_t> partLength_;

    std::array<uint8_t, 256> byteClass_{};
    size_t classCount_ = 1;
    std::vector<uint32_t> next_;      // state * classCount_ + class
    std::vector<uint32_t> output_;    // part that ends in the state, or EmptyPart
    std::vector<uint32_t> report_;    // the state itself or its nearest suffix with an output; 0: none
    std::vector<uint32_t> dictLink_;  // the next shorter suffix state with an output; 0: none
};

}  // namespace kelvane
