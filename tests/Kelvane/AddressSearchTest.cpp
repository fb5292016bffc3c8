// The address search: blanking resumes near the replaced position yet gives what
// restarting from the text's start gives; the recipient-line rule; the body
// candidates; and linear cost on texts made to be slow.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/AddressSearch.h"
#include "Kelvane/Pattern.h"

namespace kelvane {
namespace {

// Blanking as it reads: replace the first match by a space, start again.
void ReplaceAllFromStart(std::string &text, const Pattern &pattern)
{
    for (Pattern::Match match = pattern.Find(text); match.Found(); match = pattern.Find(text))
    {
        text[match.position] = ' ';
        text.erase(match.position + 1, match.length - 1);
    }
}

TEST(RegReplaceAll, ResumingGivesWhatRestartingGives)
{
    const std::string e(EMAILPATTERN);
    const std::vector<std::string> sources = {
        "Message-ID: <" + e + ">", "for <" + e + ">", "for " + e, "X-MS-TNEF-Correlator: <" + e + ">",
        "id <" + e + ">", "Original-envelope-id: " + e, "Return-Path: <" + e + ">", "x-sender:.+$", "reply-to:.+$"};
    const std::vector<std::string> tokens = {"for ", "for", "a@b.c", "x@y", "<", ">", " ", "message-id: <", "id <",
                                             "return-path: <", "reply-to:", "x-sender:", "!", "\r\n", "f", "o", "r",
                                             "original-envelope-id: ", "@", "q", "\r", "\n"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const std::string &source : sources) {
        const Pattern pattern(source);
        for (int round = 0; round < 2000; ++round) {
            std::string text;
            // Draws 0 to 15 tokens; an empty text is one of the cases.
            for (unsigned n = random() % 16; n > 0; --n)
                text += tokens[random() % tokens.size()];
            std::string expected = text;
            ReplaceAllFromStart(expected, pattern);
            std::string actual = text;
            REGREPLACEALL(actual, pattern);
            ASSERT_EQ(actual, expected) << source << " on [" << text << "]";
        }
    }
}

TEST(RegReplaceAll, ManyMatchesCostOnePass)
{
    std::string text;
    // About 180,000 matches in 11-byte lines; a search that went back to the start after each one
    // would take quadratic time.
    while (text.size() < 2u * 1000u * 1000u)
        text += "for a@b.c\r\n";
    REGREPLACEALL(text, Pattern("for " + std::string(EMAILPATTERN)));
    EXPECT_EQ(text.find('@'), std::string::npos);
}

struct ToLineCase {
    const char *name;
    std::string text;
    // Byte offset into the whole text; recipient lines before it do not count.
    int32_t position;
    std::string address;
};

TEST(AddressFromToLine, Rules)
{
    // In the last row the second line starts at 12 + 30 + 2 = 44, past position 40, so it counts;
    // a lone line at 3 with position 10 gives nothing.
    const ToLineCase cases[] = {
        {"no to-line", "h\r\n\r\nbody\r\n", 1, ""},
        {"address on the last line", "h\r\nto: a@x.y\r\n\r\nb\r\nto: Z <B@X.Y>\r\n", 1, "b@x.y"},
        {"line before the match position", "h\r\nto: a@x.y\r\n", 10, ""},
        {"line without CR LF after it", "h\r\nto: a@x.y", 1, ""},
        {"brackets", "h\r\nto: <bob at x>\r\n", 1, "bob at x"},
        {"'>' first is no pair", "h\r\nto: a> <b\r\n", 1, "a> <b"},
        {"'<' only", "h\r\nto: <bob\r\n", 1, "bob"},
        {"plain value trimmed", "h\r\nto:   Bob  \r\n", 1, "bob"},
        {"three lines: the second", "h\r\nto: a@x\r\nto: b@x\r\nto: c@x\r\n", 5, "b@x"},
        {"three lines: absolute positions", "h\r\nto: a@x\r\n" + std::string(30, '.') + "\r\nto: b@x\r\nto: c@x\r\n",
         40, "b@x"},
    };
    for (const ToLineCase &c : cases)
        EXPECT_EQ(GETADDRESSFROMTOLINE(c.text, c.position), c.address) << c.name;
}

TEST(BodyAddresses, OrderWithoutDuplicatesOrSystemMailboxes)
{
    const std::string text = "h@x.y\r\n\r\nMessage-ID: <m@x.y>\r\nreply-to: r@x.y\r\npostmaster@x.y b@x.y "
                             "localhost@x.y c@x.y b@x.y first_last@x.y Return-Path: <rp@x.y> id <i@x.y> for f@x.y\r\n";
    EXPECT_EQ(COLLECTBODYADDRESSES(text), (std::vector<std::string>{"b@x.y", "c@x.y"}));
    EXPECT_EQ(COLLECTBODYADDRESSES(text, 1), (std::vector<std::string>{"b@x.y"}));
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 1), "b@x.y");
}

TEST(BodyAddresses, LongLocalPartRunsCostOnePass)
{
    // No '@' follows the 4 MiB run, so a search that tried every start to the run's end would need
    // some 8.8 million million steps.
    std::string text = "h\r\n\r\n" + std::string(4u * 1024u * 1024u, 'k') + " z@x.y\r\n";
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 1), "z@x.y");
}

}  // namespace
}  // namespace kelvane
