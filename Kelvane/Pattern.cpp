// Compiler and backtracking matcher of the classifier's pattern language.
#include "Kelvane/Pattern.h"

#include "Kelvane/LowerCase.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every byte whose lower-case form equals that of a member joins the set, so the
// set ignores case exactly as the lower-casing map does.
std::bitset<256> FoldCase(const std::bitset<256> &raw)
{
    std::bitset<256> lowered;
    for (size_t b = 0; b < 256; ++b)
        if (raw[b])
            lowered.set(LowerCaseMap[b]);
    std::bitset<256> folded;
    for (size_t b = 0; b < 256; ++b)
        if (lowered[LowerCaseMap[b]])
            folded.set(b);
    return folded;
}

std::bitset<256> Single(char c)
{
    std::bitset<256> set;
    set.set(static_cast<unsigned char>(c));
    return set;
}

}  // namespace

Pattern::Pattern(std::string_view source)
{
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        Element element;
        if (c == '+' && !elements_.empty() && elements_.back().kind == Kind::Set &&
            !elements_.back().repeat) {
            elements_.back().repeat = true;
            continue;
        }
        if (c == '[') {
            const size_t close = source.find(']', i + 1);
            if (close == std::string_view::npos) {
                element.set = FoldCase(Single(c));
            } else {
                std::bitset<256> raw;
                const std::string_view members = source.substr(i + 1, close - i - 1);
                for (size_t k = 0; k < members.size();) {
                    if (k + 2 < members.size() && IsLetterOrDigit(members[k]) && members[k + 1] == '-' &&
                        IsLetterOrDigit(members[k + 2])) {
                        for (unsigned b = static_cast<unsigned char>(members[k]);
                             b <= static_cast<unsigned char>(members[k + 2]); ++b)
                            raw.set(b);
                        k += 3;
                    } else {
                        raw.set(static_cast<unsigned char>(members[k]));
                        ++k;
                    }
                }
                element.set = FoldCase(raw);
                i = close;
            }
        } else if (c == '.') {
            element.set.set();
            element.set.reset('\r');
        } else if (c == '^') {
            element.kind = Kind::LineStart;
        } else if (c == '$') {
            element.kind = Kind::LineEnd;
        } else if (c == '\\' && i + 1 < source.size()) {
            const char e = source[++i];
            const char literal = e == 'q' ? '"' : e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
            element.set = FoldCase(Single(literal));
        } else {
            element.set = FoldCase(Single(c));
        }
        elements_.push_back(element);
    }
    // A failed attempt inside a run of the first element's characters fails the same
    // way from every later start in that run when the second element can never match
    // one of those characters.
    if (elements_.size() >= 2 && elements_[0].kind == Kind::Set && elements_[0].repeat &&
        elements_[1].kind == Kind::Set && (elements_[0].set & elements_[1].set).none())
        skipLeadingRun_ = true;
    if (!elements_.empty() && elements_[0].kind == Kind::Set && !elements_[0].repeat &&
        elements_[0].set.count() <= 2)
        for (size_t b = 0; b < 256; ++b)
            if (elements_[0].set[b])
                leadingBytes_.push_back(static_cast<unsigned char>(b));
}

size_t Pattern::LiteralPrefixLength() const
{
    size_t n = 0;
    while (n < elements_.size() && elements_[n].kind == Kind::Set && !elements_[n].repeat)
        ++n;
    return n;
}

bool Pattern::Accepts(const Element &element, std::string_view text, size_t pos) const
{
    switch (element.kind) {
    case Kind::LineStart:
        return pos == 0 || text[pos - 1] == '\n';
    case Kind::LineEnd:
        return pos == text.size() || (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n');
    case Kind::Set:
        return pos < text.size() && element.set[static_cast<unsigned char>(text[pos])];
    }
    return false;
}

bool Pattern::MatchFrom(std::string_view text, size_t element, size_t pos, size_t &end,
                        std::vector<size_t> *ends, std::vector<FailedRun> *failed) const
{
    for (; element < elements_.size(); ++element) {
        const Element &e = elements_[element];
        if (e.kind != Kind::Set) {
            if (!Accepts(e, text, pos))
                return false;
        } else if (!e.repeat) {
            if (!Accepts(e, text, pos))
                return false;
            ++pos;
        } else {
            // Every character from a failed run's start to its end is in the set, so
            // a start inside it has the same end and only stops already tried.
            FailedRun *memo = failed != nullptr ? &(*failed)[element] : nullptr;
            if (memo != nullptr && memo->from != std::string_view::npos && pos >= memo->from &&
                pos < memo->runEnd)
                return false;
            size_t run = pos;
            while (run < text.size() && e.set[static_cast<unsigned char>(text[run])])
                ++run;
            if (run == pos)
                return false;
            const Element *next = element + 1 < elements_.size() ? &elements_[element + 1] : nullptr;
            for (size_t stop = run; stop > pos; --stop) {
                // Give back one character at a time, but only recurse where the next
                // element can accept: that keeps giving back cheap.
                if (next != nullptr && !Accepts(*next, text, stop))
                    continue;
                if (MatchFrom(text, element + 1, stop, end, ends, failed)) {
                    if (ends != nullptr)
                        (*ends)[element] = stop;
                    return true;
                }
            }
            if (memo != nullptr && (memo->from == std::string_view::npos || memo->runEnd != run || pos < memo->from))
                *memo = {pos, run};
            return false;
        }
        if (ends != nullptr)
            (*ends)[element] = pos;
    }
    end = pos;
    return true;
}

size_t Pattern::NextLeadingByte(std::string_view text, size_t start) const
{
    // Block by block, so that a byte that does not occur nearby (the capital of a
    // letter in lower-cased text) never costs a scan to the end of the text: a
    // search costs the distance to the next candidate, which keeps repeated
    // searches from successive positions linear in total.
    constexpr size_t block = 256;
    for (size_t blockStart = start; blockStart < text.size(); blockStart += block) {
        const size_t blockEnd = std::min(text.size(), blockStart + block);
        size_t best = blockEnd;
        for (unsigned char b : leadingBytes_) {
            const void *hit = std::memchr(text.data() + blockStart, b, best - blockStart);
            if (hit != nullptr)
                best = static_cast<size_t>(static_cast<const char *>(hit) - text.data());
        }
        if (best < blockEnd)
            return best;
    }
    return text.size();
}

Pattern::Match Pattern::Find(std::string_view text, size_t from) const
{
    const Element *first = elements_.empty() ? nullptr : &elements_[0];
    std::vector<FailedRun> failed(elements_.size());
    for (size_t start = from; start <= text.size();) {
        if (!leadingBytes_.empty()) {
            start = NextLeadingByte(text, start);
            if (start == text.size())
                return {};
        } else if (first != nullptr && first->kind == Kind::Set) {
            while (start < text.size() && !first->set[static_cast<unsigned char>(text[start])])
                ++start;
            if (start == text.size())
                return {};
        }
        size_t end = 0;
        if (MatchFrom(text, 0, start, end, nullptr, &failed))
            return {start, end - start};
        if (skipLeadingRun_) {
            while (start < text.size() && first->set[static_cast<unsigned char>(text[start])])
                ++start;
        }
        ++start;
    }
    return {};
}

Pattern::Match Pattern::FindWithEnds(std::string_view text, std::vector<size_t> &elementEnds) const
{
    const Match match = Find(text);
    elementEnds.assign(elements_.size(), 0);
    if (match.Found()) {
        size_t end = 0;
        MatchFrom(text, 0, match.position, end, &elementEnds, nullptr);
    }
    return match;
}

}  // namespace kelvane
