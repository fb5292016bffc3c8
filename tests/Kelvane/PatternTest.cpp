// The pattern language: each element's meaning, leftmost-greedy matching, and the
// address pattern against a standard regular-expression engine on random texts.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/Pattern.h"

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

}  // namespace
}  // namespace kelvane
