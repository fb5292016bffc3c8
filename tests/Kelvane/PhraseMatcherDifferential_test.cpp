// The one-pass matcher against the literal reference, on random tables (shared and
// overlapping parts, parts that are suffixes of others, empty parts, duplicates)
// and random texts over a small alphabet, so that partial and repeated matches are
// common; then the whole check with either matcher over random catalogues, where
// the auto-reply header entry sends many mails on to the later tables.
#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kelvane/BounceCheck.h"
#include "Kelvane/LiteralPhraseMatcher.h"
#include "Kelvane/PhraseMatcher.h"
#include "Kelvane/TextPreparation.h"

namespace kelvane {
namespace {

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
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        std::vector<PHRASETABLE> tables(1 + random() % 4);
        for (PHRASETABLE &table : tables)
            for (unsigned n = random() % 12; n > 0; --n) {
                std::string entry;
                for (unsigned parts = 1 + random() % 3; parts > 0; --parts) {
                    if (!entry.empty() || random() % 8 == 0)
                        entry += '|';
                    entry += RandomText(random, alphabet, 5);
                }
                table.push_back(entry);
            }
        std::vector<const PHRASETABLE *> pointers;
        for (const PHRASETABLE &table : tables)
            pointers.push_back(&table);
        const PhraseMatcher matcher(pointers);
        for (int t = 0; t < 40; ++t) {
            const std::string text = RandomText(random, alphabet, 60);
            const PhraseMatcher::Occurrences scan = matcher.Scan(text);
            for (size_t i = 0; i < tables.size(); ++i) {
                const PhraseHit onePass = matcher.Find(i, scan);
                const PhraseHit literal = FindPhraseLiteral(tables[i], text);
                ASSERT_EQ(onePass.position, literal.position) << "table " << i << " text [" << text << "]";
                if (literal.Found()) {
                    ASSERT_EQ(onePass.entry, literal.entry) << "table " << i << " text [" << text << "]";
                }
            }
        }
    }
}

TEST(PhraseMatcher, EmptyPartsTablesAndTexts)
{
    const PHRASETABLE emptyTable;
    const PHRASETABLE table = {"|x", "zz|", "", "q"};
    const std::vector<const PHRASETABLE *> pointers = {&emptyTable, &table};
    const PhraseMatcher matcher(pointers);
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

// One or two parts of `shortest` to `shortest` + 2 characters (never empty, as in
// the catalogue).
std::string RandomEntry(std::mt19937 &random, const std::string &alphabet, size_t shortest)
{
    std::string entry;
    for (unsigned parts = 1 + random() % 2; parts > 0; --parts) {
        if (!entry.empty())
            entry += '|';
        entry += RandomText(random, alphabet, 2);
        for (size_t n = 0; n < shortest; ++n)
            entry += alphabet[random() % alphabet.size()];
    }
    return entry;
}

TEST(BounceClassifier, BothMatchersAgreeOnRandomCatalogues)
{
    const std::string alphabet = "ab:@\r\n ";
    std::mt19937 random(17);
    size_t passedOn = 0;
    for (int round = 0; round < 200; ++round) {
        // Tables in catalogue order; those tested up to the auto-reply one get longer
        // entries, so that many mails reach it and it often matches through the
        // header entry alone.
        std::array<PHRASETABLE, 16> t;
        const std::array<size_t, 16> shortest = {4, 1, 1, 1, 1, 1, 4, 4, 4, 4, 4, 5, 1, 4, 0, 0};
        for (size_t i = 0; i < t.size(); ++i)
            for (unsigned n = random() % 4; n > 0; --n)
                t[i].push_back(RandomEntry(random, alphabet, shortest[i]));
        t[14] = {"sub"};
        t[15] = {"unsub"};
        PHRASETABLE &autoReply = t[11];
        autoReply.insert(autoReply.begin() + static_cast<ptrdiff_t>(random() % (autoReply.size() + 1)),
                         std::string(AutoRepliedHeaderEntry));
        const PhraseCatalogue catalogue = {&t[0], &t[1], &t[2],  &t[3],  &t[4],  &t[5],  &t[6],  &t[7],
                                           &t[8], &t[9], &t[10], &t[11], &t[12], &t[13], &t[14], &t[15]};
        const BounceClassifier classifier(catalogue);
        for (int m = 0; m < 40; ++m) {
            const bool marked = random() % 2 == 0;
            const std::string mail = std::string("From: s@x\r\n") + (marked ? "Auto-Submitted: auto-replied\r\n" : "") +
                                     "\r\n" + RandomText(random, alphabet, 40);
            const BounceResult onePass = classifier.Check(mail, "", PhraseMatching::OnePass);
            const BounceResult literal = classifier.Check(mail, "", PhraseMatching::Literal);
            ASSERT_EQ(onePass.code, literal.code) << "[" << mail << "]";
            ASSERT_EQ(onePass.matchPosition, literal.matchPosition) << "[" << mail << "]";
            ASSERT_EQ(onePass.address, literal.address) << "[" << mail << "]";

            // Count the mails that the auto-reply table took and a later table decided.
            const std::string text = PrepareText(mail, "");
            size_t first = 0;
            while (first < BounceClassifier::PhraseTableCount &&
                   MatchPhrasesLiteral(*classifier.TableOf(BounceClassifier::PhraseTableCodes[first]), text) == 0)
                ++first;
            if (first < BounceClassifier::PhraseTableCount &&
                BounceClassifier::PhraseTableCodes[first] == AutoReply && literal.code != AutoReply)
                ++passedOn;
        }
    }
    // The new path is taken often enough to be compared.
    EXPECT_GT(passedOn, 100u);
}

}  // namespace
}  // namespace kelvane
