// The pattern language: each element's meaning, leftmost-greedy matching, and the
// address pattern against a standard regular-expression engine on random texts.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/Pattern.h"
#include "tests/FinishesWithin.h"

namespace kelvane {
namespace {

struct Case {
    const char *pattern;
    std::string text;
    size_t position;  // npos: no match
    size_t length;
};

TEST(Pattern, ElementsAndLeftmostGreedyMatch)
{
    constexpr size_t none = std::string_view::npos;
    const Case cases[] = {
        {"abc", "xxABCx", 2, 3},                          // plain characters ignore case
        {"\x84", "x\x8E", 1, 1},                          // so do the code-page capitals
        {"\xE4", "x\xC4", none, 0},                       // other bytes over 127 do not fold
        {"[a-c]+@", "12 AbC@", 3, 4},                     // ranges ignore case
        {"[$.|?^{}]+", "ab$.|?^{}c", 2, 7},               // other set members stand for themselves
        {"[a-]+", "x-a-y", 1, 3},                         // a minus sign written last is itself
        {"a.c", "a\rc abc", 4, 3},                        // "." is anything but CR
        {"a+ab", "aaab", 0, 4},                           // "+" gives back what the rest needs
        {"^to:.+$", "xto: no\r\nTo: yes\r\n", 9, 7},      // "^" after LF, "$" before CR LF
        {"b$", "ab\rxb", 4, 1},                           // a lone CR is no line end
        {"\\q.+\\q", "x \"a\" b \"c\" y", 2, 9},          // first to last double quote
        {"\\r\\n\\t", "a\r\n\tb", 1, 3},
        {"[abc", "x[ABC", 1, 4},                          // an unclosed bracket is itself
        {"x+", "", none, 0},
        {"abc", std::string(600, 'z') + "aBc", 600, 3},   // candidates past the first blocks
        {"abc", std::string(600, 'a') + "Abc", 600, 3},
    };
    for (const Case &c : cases) {
        const Pattern::Match match = Pattern(c.pattern).Find(c.text);
        EXPECT_EQ(match.position, c.position) << c.pattern;
        if (match.Found()) {
            EXPECT_EQ(match.length, c.length) << c.pattern;
        }
    }
}

// The address pattern by brute force: the leftmost start whose run of local-part
// characters ends in "@" and a domain character, taking the whole domain run.
Pattern::Match BruteForceAddress(const std::string &text)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    const auto isLocal = [&](char c) {
        c = lower(c);
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string(".$%*|!'=}{?^`+_~&#/-").find(c) != std::string::npos;
    };
    const auto isDomain = [&](char c) {
        c = lower(c);
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string(".+_~-").find(c) != std::string::npos;
    };
    for (size_t start = 0; start < text.size(); ++start) {
        size_t at = start;
        while (at < text.size() && isLocal(text[at]))
            ++at;
        if (at == start || at + 1 >= text.size() || text[at] != '@' || !isDomain(text[at + 1]))
            continue;
        size_t end = at + 1;
        while (end < text.size() && isDomain(text[end]))
            ++end;
        return {start, end - start};
    }
    return {};
}

TEST(Pattern, AddressPatternAgreesWithBruteForce)
{
    const Pattern email(EMAILPATTERN);
    const std::string alphabet = "aZ9.@@<> -_!/\r\nx+";
    std::mt19937 random(7);
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 40, ' ');
        for (char &c : text)
            c = alphabet[random() % alphabet.size()];
        const Pattern::Match expected = BruteForceAddress(text);
        const Pattern::Match match = email.Find(text);
        ASSERT_EQ(match.position, expected.position) << text;
        EXPECT_EQ(match.length, expected.length) << text;
    }
}

TEST(Pattern, LongRunsWithoutAtSignAreSkippedWhole)
{
    // One pass over the run, whatever its length; the match after it is still found.
    std::string text(4u * 1024u * 1024u, 'a');
    text += " bob@example.org";
    const Pattern::Match match = Pattern(EMAILPATTERN).Find(text);
    EXPECT_EQ(match.position, text.size() - 15);
}

// A plain backtracking matcher of the same language (characters, ".", sets without
// ranges, "+", "^", "$", "\\q"), trying every start and every give-back: slow, but
// with no shortcut that could change a result.
struct ReferenceElement {
    enum { Set, LineStart, LineEnd } kind = Set;
    std::string members;  // lower-case; "." stands for anything but CR
    bool repeat = false;
};

std::vector<ReferenceElement> ReferenceParse(const std::string &source)
{
    std::vector<ReferenceElement> elements;
    for (size_t i = 0; i < source.size(); ++i) {
        ReferenceElement element;
        if (source[i] == '+' && !elements.empty() && elements.back().kind == ReferenceElement::Set) {
            elements.back().repeat = true;
            continue;
        }
        if (source[i] == '^') {
            element.kind = ReferenceElement::LineStart;
        } else if (source[i] == '$') {
            element.kind = ReferenceElement::LineEnd;
        } else if (source[i] == '[') {
            const size_t close = source.find(']', i);
            element.members = source.substr(i + 1, close - i - 1);
            i = close;
        } else if (source[i] == '\\') {
            element.members = "\"";
            ++i;
        } else {
            element.members = std::string(1, source[i]);
        }
        elements.push_back(element);
    }
    return elements;
}

bool ReferenceAccepts(const ReferenceElement &e, const std::string &text, size_t pos)
{
    if (e.kind == ReferenceElement::LineStart)
        return pos == 0 || text[pos - 1] == '\n';
    if (e.kind == ReferenceElement::LineEnd)
        return pos == text.size() || (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n');
    if (pos >= text.size())
        return false;
    const char c = text[pos] >= 'A' && text[pos] <= 'Z' ? static_cast<char>(text[pos] + 32) : text[pos];
    return e.members == "." ? c != '\r' : e.members.find(c) != std::string::npos;
}

bool ReferenceMatch(const std::vector<ReferenceElement> &elements, size_t element, const std::string &text,
                    size_t pos, size_t &end)
{
    if (element == elements.size()) {
        end = pos;
        return true;
    }
    const ReferenceElement &e = elements[element];
    if (e.kind != ReferenceElement::Set)
        return ReferenceAccepts(e, text, pos) && ReferenceMatch(elements, element + 1, text, pos, end);
    if (!e.repeat)
        return ReferenceAccepts(e, text, pos) && ReferenceMatch(elements, element + 1, text, pos + 1, end);
    size_t run = pos;
    while (ReferenceAccepts(e, text, run))
        ++run;
    for (size_t stop = run; stop > pos; --stop)
        if (ReferenceMatch(elements, element + 1, text, stop, end))
            return true;
    return false;
}

TEST(Pattern, AgreesWithPlainBacktrackingOnRandomTexts)
{
    // Patterns of the kinds the library uses: line values, quoted names, runs that
    // give back; texts full of near misses (bare CRs and LFs, repeated field names).
    const char *patterns[] = {"x-s:.+$", "^s:.+$", "\\q.+\\q", "[as-]+:.+$", "a+s+$", "s:[ $]+a+", "^a+$", "[as]+s+$", ".+s+a"};
    const std::string alphabet = "as:-x\"\r\n\r\n S$";
    std::mt19937 random(11);
    for (const char *source : patterns) {
        const Pattern pattern(source);
        const std::vector<ReferenceElement> reference = ReferenceParse(source);
        for (int round = 0; round < 3000; ++round) {
            std::string text(random() % 48, ' ');
            for (char &c : text)
                c = alphabet[random() % alphabet.size()];
            Pattern::Match expected;
            for (size_t start = 0; start <= text.size() && !expected.Found(); ++start) {
                size_t end = 0;
                if (ReferenceMatch(reference, 0, text, start, end))
                    expected = {start, end - start};
            }
            const Pattern::Match match = pattern.Find(text);
            ASSERT_EQ(match.position, expected.position) << source << " in " << text;
            EXPECT_EQ(match.length, expected.length) << source << " in " << text;
        }
    }
}

TEST(Pattern, ManyStartsBeforeOneBareCarriageReturnCostOnePass)
{
    // Every "x-sender:" start runs ".+" to the same bare CR and fails there; walking
    // that run again for each start made 2 MB of them take hours, so the work is bounded
    // in time: undone, the mend fails the test in seconds.
    ExpectFinishesWithin(30, [] {
        std::string body;
        while (body.size() < 2u * 1000u * 1000u)
            body += "x-sender:a ";
        body += "\rX\r\n";
        EXPECT_FALSE(Pattern("x-sender:.+$").Find(body).Found());

        std::string header;
        while (header.size() < 2u * 1000u * 1000u)
            header += "subject:a\n";
        header += "\rX\r\nsubject: found\r\n";
        const Pattern::Match match = Pattern("^subject:.+$").Find(header);
        ASSERT_TRUE(match.Found());
        EXPECT_EQ(header.substr(match.position, match.length), "subject: found");
    });
}

}  // namespace
}  // namespace kelvane
