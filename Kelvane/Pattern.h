// The small pattern language of the classifier: plain characters and bracket sets
// (both without regard to case), ".", a greedy "+", the anchors "^" and "$", and the
// escapes \q \r \n \t. A search yields the leftmost match, with "+" taking as much
// as it can and giving back one character at a time.
//
// Searches stay linear on the patterns the classifier uses: a leading "+" element
// whose follower cannot start inside its run lets the search skip that whole run
// after one failed attempt, so a long run of local-part characters without an "@"
// costs one pass, not one pass per start position. Within one search, a "+" element
// that failed over a run remembers it, so later starts that reach the same run (many
// "subject:" texts before one bare CR, for ".+$") fail at once instead of walking
// the run again.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

namespace kelvane {

class Pattern {
public:
    struct Match {
        size_t position = std::string_view::npos;  // 0-based
        size_t length = 0;
        bool Found() const { return position != std::string_view::npos; }
    };

    explicit Pattern(std::string_view source);

    // Leftmost match that starts at or after `from`.
    Match Find(std::string_view text, size_t from = 0) const;

    // The leftmost match, and where each element ended in it (`elementEnds` gets one
    // entry per element). Used to split a match at a known element.
    Match FindWithEnds(std::string_view text, std::vector<size_t> &elementEnds) const;

    size_t ElementCount() const { return elements_.size(); }

    // Number of leading single-character elements: how far back a match can start
    // before a character that it covers with one of them.
    size_t LiteralPrefixLength() const;

private:
    enum class Kind { Set, LineStart, LineEnd };
    struct Element {
        Kind kind = Kind::Set;
        bool repeat = false;
        std::bitset<256> set;
    };

    // For one "+" element: every stop in (from, runEnd] was tried and the rest of
    // the pattern failed there. Valid for one text only.
    struct FailedRun {
        size_t from = std::string_view::npos;
        size_t runEnd = 0;
    };

    bool MatchFrom(std::string_view text, size_t element, size_t pos, size_t &end,
                   std::vector<size_t> *ends, std::vector<FailedRun> *failed) const;
    bool Accepts(const Element &element, std::string_view text, size_t pos) const;
    size_t NextLeadingByte(std::string_view text, size_t start) const;

    std::vector<Element> elements_;
    bool skipLeadingRun_ = false;
    // The bytes a single leading character can be (at most two, as a letter and
    // its capital): candidates are then found with memchr, not byte by byte.
    std::vector<unsigned char> leadingBytes_;
};

}  // namespace kelvane
