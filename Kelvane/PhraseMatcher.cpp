// Aho-Corasick automaton over the distinct phrase parts, with byte classes to keep
// the transition table small.
#include "Kelvane/PhraseMatcher.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace kelvane {

namespace {
// Splits every table entry at its bars, gives each distinct part a number and compiles the parts
// into one automaton. A single pass over a text then records where each part first ends, and any
// table can be decided from that record without reading the text again. The constructor must
// finish trie, failure links and transitions in that order; afterwards scanning and finding only
// read the members, and the results of a scan travel in the returned object.
constexpr uint32_t NoState = UINT32_MAX;
}

PhraseMatcher::PhraseMatcher(std::span<const PHRASETABLE *const> tables)
{
    // Parts, deduplicated; bytes that occur in some part get their own class.
    std::unordered_map<std::string_view, uint32_t> ids;
    // These views, like the keys of ids, point into the tables' strings and are used only during
    // construction. Refilling a table later does not change a matcher already built.
    std::vector<std::string_view> parts;
    for (const PHRASETABLE *table : tables) {
        std::vector<Phrase> phrases;
        for (const std::string &entry : *table) {
            // A phrase is the half-open range from firstPart to endPart in partIds_. As the first
            // entry, "a|b|a" appends the ids 0, 1, 0 and gets the range 0 to 3.
            Phrase phrase{static_cast<uint32_t>(partIds_.size()), 0};
            const std::string_view text(entry);
            size_t start = 0;
            for (;;) {
                const size_t bar = text.find('|', start);
                const std::string_view part =
                    text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
                // Empty parts stay out of the trie, so the root never reports a part and state 0
                // can serve as the end of an output chain.
                uint32_t id = EmptyPart;
                if (!part.empty()) {
                    auto [it, added] = ids.emplace(part, static_cast<uint32_t>(parts.size()));
                    if (added)
                        parts.push_back(part);
                    id = it->second;
                }
                partIds_.push_back(id);
                if (bar == std::string_view::npos)
                    break;
                start = bar + 1;
            }
            phrase.endPart = static_cast<uint32_t>(partIds_.size());
            phrases.push_back(phrase);
        }
        tables_.push_back(std::move(phrases));
    }
    for (std::string_view part : parts)
        for (char c : part) {
            // Zero means no class yet. Bytes that occur in no part stay there and share one
            // column, which leads back to the root.
            uint8_t &cls = byteClass_[static_cast<unsigned char>(c)];
            if (cls == 0)
                cls = static_cast<uint8_t>(classCount_++);
        }

    // Trie.
    const size_t k = classCount_;
    // The table holds one row of k slots per state, beginning with the root's. output_ has one
    // entry per state, so its size is the next free state number.
    next_.assign(k, NoState);
    output_.assign(1, EmptyPart);
    partLength_.resize(parts.size());
    for (uint32_t id = 0; id < parts.size(); ++id) {
        uint32_t state = 0;
        for (char c : parts[id]) {
            // This is an index rather than a reference because the resize below may move the
            // table.
            const size_t slot = state * k + byteClass_[static_cast<unsigned char>(c)];
            if (next_[slot] == NoState) {
                next_[slot] = static_cast<uint32_t>(output_.size());
                output_.push_back(EmptyPart);
                next_.resize(next_.size() + k, NoState);
            }
            state = next_[slot];
        }
        output_[state] = id;
        partLength_[id] = static_cast<uint32_t>(parts[id].size());
    }

    // Failure links, full transitions and output links, breadth first.
    const size_t states = output_.size();
    std::vector<uint32_t> fail(states, 0);
    report_.assign(states, 0);
    dictLink_.assign(states, 0);
    std::deque<uint32_t> queue;
    for (size_t c = 0; c < k; ++c) {
        uint32_t &child = next_[c];
        if (child == NoState) {
            // A byte that starts no part keeps the root in place.
            child = 0;
        } else {
            fail[child] = 0;
            queue.push_back(child);
        }
    }
    while (!queue.empty()) {
        const uint32_t state = queue.front();
        queue.pop_front();
        // Breadth-first order guarantees that the failure state, being shallower, already has its
        // report and its full row. With parts "full" and "mailbox full", the end state of the
        // longer links to that of the shorter, so both are reported.
        dictLink_[state] = report_[fail[state]];
        report_[state] = output_[state] != EmptyPart ? state : dictLink_[state];
        for (size_t c = 0; c < k; ++c) {
            uint32_t &child = next_[state * k + c];
            const uint32_t viaFail = next_[fail[state] * k + c];
            if (child == NoState) {
                // Borrowing the failure state's target fills the gap, so a scan needs one lookup
                // per byte and never follows failure links.
                child = viaFail;
            } else {
                fail[child] = viaFail;
                queue.push_back(child);
            }
        }
    }
}

PhraseMatcher::Occurrences PhraseMatcher::Scan(std::string_view text) const
{
    Occurrences found;
    found.textIsEmpty = text.empty();
    // Ends are stored 1-based, which leaves 0 free to mean not seen.
    found.firstEnd.assign(partLength_.size(), 0);
    size_t missing = partLength_.size();
    if (missing == 0)
        return found;
    const size_t k = classCount_;
    const uint32_t *next = next_.data();
    uint32_t state = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        state = next[state * k + byteClass_[static_cast<unsigned char>(text[i])]];
        // Once a part has been seen, every part that is a suffix of it was seen no
        // later, so the walk along the output links stops at the first known part.
        for (uint32_t s = report_[state]; s != 0; s = dictLink_[s]) {
            uint32_t &end = found.firstEnd[output_[s]];
            if (end != 0)
                break;
            end = static_cast<uint32_t>(i + 1);
            // Later text cannot change a first occurrence, so the scan stops once every part has
            // one.
            if (--missing == 0)
                return found;
        }
    }
    return found;
}

PhraseHit PhraseMatcher::Find(size_t tableIndex, const Occurrences &occurrences) const
{
    // The occurrences must come from this matcher's own Scan, since part ids index firstEnd
    // directly.
    const std::vector<Phrase> &phrases = tables_[tableIndex];
    for (size_t index = 0; index < phrases.size(); ++index) {
        const Phrase &phrase = phrases[index];
        bool allFound = true;
        int32_t firstPosition = 0;
        for (uint32_t i = phrase.firstPart; i < phrase.endPart; ++i) {
            const uint32_t id = partIds_[i];
            int32_t position = 0;
            if (id == EmptyPart) {
                position = occurrences.textIsEmpty ? 0 : 1;
            } else if (occurrences.firstEnd[id] != 0) {
                // A part's length is fixed, so its earliest end gives its earliest start. In
                // "mailbox full" the part "full" ends at 12, and 12 - 4 + 1 = 9.
                position = static_cast<int32_t>(occurrences.firstEnd[id] - partLength_[id] + 1);
            }
            if (position == 0) {
                allFound = false;
                break;
            }
            // Parts may occur in any order; only the first one sets the position. "full|mailbox"
            // on "mailbox full" reports 9, not 1.
            if (i == phrase.firstPart)
                firstPosition = position;
        }
        if (allFound)
            return {firstPosition, index};
    }
    return {};
}

}  // namespace kelvane
