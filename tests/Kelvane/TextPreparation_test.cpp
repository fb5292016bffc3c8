// The prepared text: lower-casing by the map only, the body-only soft-break rules,
// the UTF-7 at-sign, the ignore list and "errors-to:", each one left-to-right pass;
// and the one-buffer preparation against those steps made one after the other.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Kelvane/LowerCase.h"
#include "Kelvane/TextOps.h"
#include "Kelvane/TextPreparation.h"

namespace kelvane {
namespace {

TEST(LowerCase, MapsOnlyAsciiCapitalsAndTheSevenCodePageCapitals)
{
    // Trying every byte value also catches a map entry that changes a byte it should leave alone,
    // such as 0xC4 or 0xDC.
    for (unsigned b = 0; b < 256; ++b) {
        unsigned expected = b;
        if (b >= 'A' && b <= 'Z')
            expected = b + 32;
        switch (b) {
        case 0x80: expected = 0x87; break;
        case 0x8E: expected = 0x84; break;
        case 0x8F: expected = 0x86; break;
        case 0x90: expected = 0x82; break;
        case 0x99: expected = 0x94; break;
        case 0x9A: expected = 0x81; break;
        case 0xA5: expected = 0xA4; break;
        default: break;
        }
        EXPECT_EQ(LowerCaseMap[b], expected) << b;
    }
}

// One row of the step test: message and ignore go in, text is the whole result expected. The
// ignore list is lower-cased before the call, because it is searched for in text that is already
// lower-case.
struct Case {
    const char *name;
    std::string message;
    std::string ignore;
    std::string text;
};

TEST(PrepareText, Steps)
{
    // In the one-pass row, deleting the first "=" CR LF of the body leaves "a=" CR LF "b", and the
    // pair formed that way stays. In the ignore row, "bc" goes first and turns "abcabc" into "aa",
    // which the second item removes; in the other order "aa" would be left.
    const Case cases[] = {
        {"empty message", "", "", "\r\n\r\n"},
        {"no blank line: all header", "Subject: X", "", "subject: x\r\n\r\n"},
        {"windows-1252 capitals stay", "\xC4\xDC\x8E", "", "\xC4\xDC\x84\r\n\r\n"},
        {"soft breaks joined in the body only", "A: b=\r\nc\r\n\r\nd=\r\ne", "", "a: b=\r\nc\r\n\r\nde"},
        {"encoded word keeps its line end", "h\r\n\r\n=?x?q?y?=\r\nz", "", "h\r\n\r\n=?x?q?y?= \r\nz"},
        {"one pass: a break formed by a deletion stays", "h\r\n\r\na==\r\n\r\nb", "", "h\r\n\r\na=\r\nb"},
        {"utf-7 at-sign anywhere", "X: a+AEA-b\r\n\r\nc+aea-d", "", "x: a@b\r\n\r\nc@d"},
        {"ignore items in order", "h\r\n\r\nabcabc", "BC|aa|", "h\r\n\r\n"},
        {"empty ignore list", "h\r\n\r\nabc", "", "h\r\n\r\nabc"},
        {"errors-to deleted", "Errors-To: x\r\n\r\nerrors-to:y", "", " x\r\n\r\ny"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrepareText(c.message, LowerCopy(c.ignore)), c.text) << c.name;
}

// The preparation as it reads: each step a fresh copy of the text.
std::string PrepareStepByStep(std::string_view message, std::string_view ignoreList)
{
    const std::string lowered = LowerCopy(message);
    const size_t split = lowered.find("\r\n\r\n");
    const std::string header = split == std::string::npos ? lowered : lowered.substr(0, split);
    const std::string body = split == std::string::npos ? std::string() : lowered.substr(split + 4);
    // The blank put behind "?=" hides it from the second replacement, so an encoded word keeps its
    // line end; swapped, the two would join it to the next line.
    std::string text = header + "\r\n\r\n" + ReplaceAll(ReplaceAll(body, "?=\r\n", "?= \r\n"), "=\r\n", "");
    text = ReplaceAll(text, "+aea-", "@");
    // A bar at the end of the list gives an empty last item, and an empty list is one empty item;
    // neither may change the text.
    for (size_t start = 0;;) {
        const size_t bar = ignoreList.find('|', start);
        text = ReplaceAll(text, ignoreList.substr(start, bar == std::string_view::npos ? bar : bar - start), "");
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    // This comes last, so an "errors-to:" that only forms when an ignored item is cut out, as "x"
    // from "errorsx-to:", is deleted too.
    return ReplaceAll(text, "errors-to:", "");
}

TEST(PrepareText, OneBufferGivesWhatTheStepsGive)
{
    // Tokens that make and break every pattern of the steps, and overlaps of them.
    const std::string tokens[] = {"?", "=", "\r", "\n", "\r\n", "=\r\n", "?=\r\n", "+AEA-", "+aea", "-", "a",
                                  "E", "errors-to:", "Errors", "-to:", "X", "x"};
    // Lower-case only, since the list is passed on as it stands here. "r" and "e" break up
    // "errors-to:" before the last step looks for it, and the bar makes empty items.
    const std::string ignoreTokens[] = {"x", "xa", "r", "|", "e"};
    std::mt19937 random(23);
    for (int round = 0; round < 20000; ++round) {
        std::string message;
        for (unsigned n = random() % 24; n > 0; --n)
            message += tokens[random() % std::size(tokens)];
        std::string ignore;
        for (unsigned n = random() % 4; n > 0; --n)
            ignore += ignoreTokens[random() % std::size(ignoreTokens)];
        ASSERT_EQ(PrepareText(message, ignore), PrepareStepByStep(message, ignore))
            << "[" << message << "] ignoring [" << ignore << "]";
    }
}

TEST(ReplaceAllInPlace, GivesWhatTheCopyGives)
{
    // The rows cover a pattern that could overlap itself, a replacement equal to the pattern, an
    // empty text and an empty pattern.
    const struct {
        std::string text, from, to;
    } cases[] = {{"aaaa", "aa", "b"}, {"abcabc", "bc", ""}, {"xyz", "q", ""}, {"", "a", ""},
                 {"aXa", "a", "a"}, {"aaa", "", ""},      {"+aea-+aea-", "+aea-", "@"}};
    for (const auto &c : cases) {
        std::string text = c.text;
        ReplaceAllInPlace(text, c.from, c.to);
        EXPECT_EQ(text, ReplaceAll(c.text, c.from, c.to)) << c.text << " " << c.from;
    }
}

}  // namespace
}  // namespace kelvane
