// The prepared text: lower-casing by the map only, the body-only soft-break rules,
// the UTF-7 at-sign, the ignore list and "errors-to:", each one left-to-right pass.
#include <string>

#include <gtest/gtest.h>

#include "Kelvane/LowerCase.h"
#include "Kelvane/TextPreparation.h"

namespace kelvane {
namespace {

TEST(LowerCase, MapsOnlyAsciiCapitalsAndTheSevenCodePageCapitals)
{
    // `b` is wider than a byte, so the loop can end after 255. `expected` starts as the byte
    // itself, so a byte not listed below, such as 0xC4, must map to itself.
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

struct Case {
    const char *name;
    std::string message;
    // Items separated by '|', in either case: the loop below lowers them so that "BC" meets the
    // "bc" of the lower-cased text.
    std::string ignore;
    std::string text;
};

TEST(PrepareText, Steps)
{
    // "a==\r\n\r\nb" loses its second '=' and the first line end; the "=\r\n" this forms is not
    // joined again. For the list "BC|aa|", deleting "bc" from "abcabc" leaves "aa", which the next
    // item deletes; in the reverse order "aa" would remain. The empty item after the last bar
    // deletes nothing.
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

}  // namespace
}  // namespace kelvane
