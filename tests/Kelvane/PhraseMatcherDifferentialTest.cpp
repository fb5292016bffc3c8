// The one-pass matcher against the literal reference, on random tables (shared and
// overlapping parts, parts that are suffixes of others, empty parts, duplicates)
// and random texts over a small alphabet, so that partial and repeated matches are
// common.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kelvane/LiteralPhraseMatcher.h"
#include "Kelvane/PhraseMatcher.h"

namespace kelvane {
namespace {

// `alphabet` must not be empty, since its size is a divisor. The length runs from 0 to `maxLength`
// inclusive, so empty texts occur.
std::string RandomText(std::mt19937 &random, const std::string &alphabet, size_t maxLength)
{
    std::string text(random() % (maxLength + 1), ' ');
    for (char &c : text)
        c = alphabet[random() % alphabet.size()];
    return text;
}

TEST(PhraseMatcher, AgreesWithTheLiteralMatcher)
{
    const std::string alphabet = "ab\r\n \xE4";
    // The fixed seed yields the same tables and texts on every run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        std::vector<PHRASETABLE> tables(1 + random() % 4);
        for (PHRASETABLE &table : tables)
            for (unsigned n = random() % 12; n > 0; --n) {
                std::string entry;
                for (unsigned parts = 1 + random() % 3; parts > 0; --parts) {
                    // While the entry is empty, a bar is added one time in eight and makes an
                    // empty first part; without it the next part starts the entry, which may stay
                    // empty.
                    if (!entry.empty() || random() % 8 == 0)
                        entry += '|';
                    entry += RandomText(random, alphabet, 5);
                }
                table.push_back(entry);
            }
        // Taken only after the tables are filled; `tables` is not resized later, so the pointers
        // hold for the round.
        std::vector<const PHRASETABLE *> pointers;
        for (const PHRASETABLE &table : tables)
            pointers.push_back(&table);
        const PhraseMatcher matcher(pointers);
        for (int t = 0; t < 40; ++t) {
            const std::string text = RandomText(random, alphabet, 60);
            const PhraseMatcher::Occurrences scan = matcher.Scan(text);
            for (size_t i = 0; i < tables.size(); ++i)
                ASSERT_EQ(matcher.Match(i, scan), MatchPhrasesLiteral(tables[i], text))
                    << "table " << i << " text [" << text << "]";
        }
    }
}

TEST(PhraseMatcher, EmptyPartsTablesAndTexts)
{
    const PHRASETABLE emptyTable;
    const PHRASETABLE table = {"|x", "zz|", "", "q"};
    const std::vector<const PHRASETABLE *> pointers = {&emptyTable, &table};
    const PhraseMatcher matcher(pointers);
    // Positions count from 1, and 0 means no match, which even the empty entry gives on an empty
    // text. Table order decides, not the earliest position: in "abzz", "|x" fails for want of an x
    // and "zz|" gives 3, although the later empty entry would give 1.
    const struct {
        std::string text;
        int32_t position;
    } cases[] = {{"", 0}, {"abc", 1}, {"abzz", 3}, {"abxq", 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(matcher.Match(0, c.text), 0);
        EXPECT_EQ(matcher.Match(1, c.text), c.position) << c.text;
        EXPECT_EQ(MatchPhrasesLiteral(table, c.text), c.position) << c.text;
    }
}

}  // namespace
}  // namespace kelvane
