// The real catalogue under the classifier. Every entry of every table, alone in a
// minimal bounce, is classified by its own table, unless a table tested earlier
// also holds its wording: those exceptions are computed here with the literal
// matcher, not listed by hand, and each must still be taken by that earlier table.
// Keywords are checked the same way in the subject of a plain mail. Then the
// one-pass and literal matchers are compared over a corpus of mails built from
// the tables themselves, half of them marked "Auto-Submitted: auto-replied" so
// that the auto-reply table's header entry passes them on to the later tables.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kelvane/BounceCheck.h"
#include "Kelvane/LibraryCatalogue.h"
#include "Kelvane/LiteralPhraseMatcher.h"
#include "Kelvane/ProviderNotice.h"
#include "Kelvane/RequestKeywords.h"
#include "Kelvane/TextPreparation.h"

namespace kelvane {
namespace {

const PhraseCatalogue &Catalogue()
{
    static const PhraseCatalogue catalogue = [] {
        BuildPhraseTables();
        return LibraryTables();
    }();
    return catalogue;
}

const BounceClassifier &Classifier()
{
    static const BounceClassifier classifier(Catalogue());
    return classifier;
}

std::string Wording(const std::string &entry)
{
    std::string wording = entry;
    for (char &c : wording)
        if (c == '|')
            c = ' ';
    return wording;
}

std::string MinimalBounce(const std::string &wording)
{
    return "From: MAILER-DAEMON@mx.example.net\r\nSubject: report\r\n\r\nbob@example.org\r\n" + wording + "\r\n";
}

// The code the tests before `ownIndex` give for `mail`, by the literal matcher; 0
// when none of them takes it.
int32_t EarlierCode(const std::string &mail, size_t ownIndex)
{
    const std::string text = PrepareText(mail, "");
    for (size_t i = 0; i < ownIndex; ++i) {
        if (i == 13 && CHECKPROVIDERNOTICE(mail).code != 0)
            return CHECKPROVIDERNOTICE(mail).code;
        if (MatchPhrasesLiteral(*Classifier().TableOf(BounceClassifier::PhraseTableCodes[i]), text) > 0)
            return BounceClassifier::PhraseTableCodes[i];
    }
    return 0;
}

TEST(Catalogue, EveryPhraseIsTakenByItsOwnTableOrAnEarlierOne)
{
    size_t own = 0;
    size_t earlier = 0;
    for (size_t index = 0; index < BounceClassifier::PhraseTableCount; ++index) {
        const int32_t code = BounceClassifier::PhraseTableCodes[index];
        const PHRASETABLE &table = *Classifier().TableOf(code);
        ASSERT_FALSE(table.empty()) << code;
        for (size_t entry = 0; entry < table.size(); ++entry) {
            const std::string mail = MinimalBounce(Wording(table[entry]));
            const int32_t before = EarlierCode(mail, index);
            const BounceResult result = Classifier().Check(mail, "");
            if (before != 0) {
                ++earlier;
                EXPECT_EQ(result.code, before) << "table " << code << " entry " << entry;
                continue;
            }
            ++own;
            EXPECT_GT(MatchPhrasesLiteral(table, PrepareText(mail, "")), 0) << "table " << code << " entry " << entry;
            EXPECT_EQ(result.code, code) << "table " << code << " entry " << entry << ": " << table[entry];
            EXPECT_FALSE(result.address.empty()) << "table " << code << " entry " << entry;
        }
    }
    std::printf("%zu entries taken by their own table, %zu by a table tested earlier\n", own, earlier);
    // The earlier-table cases are exceptions, not the rule.
    EXPECT_GT(own, 10 * earlier);
}

TEST(Catalogue, EveryKeywordMakesItsRequest)
{
    for (const auto &[table, code] : {std::pair{Catalogue().unsubscribe, 90}, std::pair{Catalogue().subscribe, 80}})
        for (const std::string &keyword : *table) {
            const std::string mail = "From: Dan <dan@example.com>\r\nSubject: " + keyword + "\r\n\r\nhello\r\n";
            const std::string text = PrepareText(mail, "");
            int32_t expected = EarlierCode(mail, BounceClassifier::PhraseTableCount);
            if (expected == 0 && code == 80 && HasRequestKeyword(text, *Catalogue().unsubscribe))
                expected = 90;
            if (expected == 0)
                expected = code;
            const BounceResult result = Classifier().Check(mail, "");
            EXPECT_EQ(result.code, expected) << keyword;
            if (result.code == code) {
                EXPECT_EQ(result.address, "dan@example.com") << keyword;
            }
        }
}

TEST(Catalogue, OnePassAndLiteralMatchersAgreeOnMailsMadeOfEntries)
{
    std::vector<const std::string *> entries;
    for (size_t index = 0; index < BounceClassifier::PhraseTableCount; ++index)
        for (const std::string &entry : *Classifier().TableOf(BounceClassifier::PhraseTableCodes[index]))
            entries.push_back(&entry);
    std::mt19937 random(5);
    for (int round = 0; round < 1500; ++round) {
        std::string body;
        for (unsigned n = random() % 4; n > 0; --n) {
            // Pieces of entries, so that many parts occur without their whole entry.
            const std::string &entry = *entries[random() % entries.size()];
            const size_t from = random() % (entry.size() + 1);
            body += entry.substr(from, random() % (entry.size() - from + 1));
            body += random() % 2 ? "\r\n" : " someone@example.org ";
        }
        const char *marked = round % 2 == 0 ? "Auto-Submitted: auto-replied\r\n" : "";
        const std::string mail = "From: x@example.net\r\n" + std::string(marked) + "Subject: s\r\n\r\n" + body;
        const BounceResult onePass = Classifier().Check(mail, "", PhraseMatching::OnePass);
        const BounceResult literal = Classifier().Check(mail, "", PhraseMatching::Literal);
        ASSERT_EQ(onePass.code, literal.code) << mail;
        ASSERT_EQ(onePass.matchPosition, literal.matchPosition) << mail;
        ASSERT_EQ(onePass.address, literal.address) << mail;
    }
}

}  // namespace
}  // namespace kelvane
