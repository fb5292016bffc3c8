// The address search: blanking resumes near the replaced position yet gives what
// restarting from the text's start gives; the address on the phrase's line; the
// recipient-line rule; the body candidates; what counts as a usable address; and
// linear cost on texts made to be slow.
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
    // The standard fixes mt19937's output for a seed, so a text that fails here fails on the next
    // run as well.
    std::mt19937 random(11);
    for (const std::string &source : sources) {
        const Pattern pattern(source);
        for (int round = 0; round < 2000; ++round) {
            std::string text;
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
    // At 11 bytes a line this gives some 180,000 matches, so a rescan from the start for each
    // would be quadratic.
    while (text.size() < 2u * 1000u * 1000u)
        text += "for a@b.c\r\n";
    REGREPLACEALL(text, Pattern("for " + std::string(EMAILPATTERN)));
    EXPECT_EQ(text.find('@'), std::string::npos);
}

struct ToLineCase {
    const char *name;
    std::string text;
    int32_t position;
    std::string address;
};

TEST(AddressFromToLine, Rules)
{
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
        {"dots after the address end the sentence", "h\r\nto: b@x.y...\r\n", 1, "b@x.y"},
        {"a domain of dots alone is no address", "h\r\nto: b@... <c@x.y>\r\n", 1, "c@x.y"},
    };
    for (const ToLineCase &c : cases)
        EXPECT_EQ(GETADDRESSFROMTOLINE(c.text, c.position), c.address) << c.name;
}

struct PhraseLineCase {
    const char *name;
    std::string text;
    // Parts separated by '|', all of which belong to one phrase.
    std::string phrase;
    std::string address;
};

TEST(AddressOnPhraseLine, Rules)
{
    // A line that holds all parts is preferred over an earlier one with the first part alone: for
    // "550|user unknown", "550 a@x" gives way to "b@x: 550 user unknown". Without such a line the
    // first line with the first part decides. The chosen line must name exactly one address
    // outside the phrase's wording, system mailboxes and repeats not counted; otherwise the result
    // is empty and later lines are not tried.
    const PhraseLineCase cases[] = {
        {"each recipient beside its reason", "h\r\n\r\na@x: mailbox full\r\nb@x: user unknown\r\n", "user unknown",
         "b@x"},
        {"every part on one line", "h\r\n\r\n550 a@x\r\nb@x: 550 user unknown\r\n", "550|user unknown", "b@x"},
        {"parts on two lines: the first part's line", "h\r\n\r\na@x 550\r\nb@x user unknown\r\n",
         "550|user unknown", "a@x"},
        {"parts on two lines: the first part's first line", "h\r\n\r\na@x 550\r\nb@x 550\r\nuser unknown\r\n",
         "550|user unknown", "a@x"},
        {"parts on two lines: two addresses on the first part's line",
         "h\r\n\r\na@x 550 c@x\r\nb@x user unknown\r\n", "550|user unknown", ""},
        {"parts on two lines: the wording there is not the recipient",
         "h\r\n\r\n550 5.1.1 b@x... rejected:\r\naccount closed\r\n", "550 |rejected:|account closed", "b@x"},
        {"a later line that holds the whole phrase decides", "h\r\n\r\na@x 550\r\nb@x 550 user unknown\r\n",
         "550|user unknown", "b@x"},
        {"dots after the address are not the wording's", "h\r\n\r\n550 b@x.y... no such user\r\n",
         "... no such user", "b@x.y"},
        {"the first line that holds it decides, address or not",
         "h\r\n\r\nuser unknown\r\nb@x: user unknown\r\n", "user unknown", ""},
        {"system mailboxes are passed over", "h\r\n\r\npostmaster@x: b@x user unknown\r\n", "user unknown", "b@x"},
        {"the same address twice is one", "h\r\n\r\n<b@x>: said 550 <b@x>: user unknown\r\n", "user unknown", "b@x"},
        {"two different addresses name no recipient", "h\r\n\r\n554 too many hops: from a@x, to b@x\r\n",
         "too many hops", ""},
        {"an address in the wording is not the recipient", "h\r\n\r\nrefused, ask abuse@isp.example\r\n",
         "refused|ask abuse@isp.example", ""},
        {"the recipient beside such wording", "h\r\n\r\nb@x refused, ask abuse@isp.example\r\n",
         "refused|ask abuse@isp.example", "b@x"},
        {"empty parts tie the phrase to no line", "h\r\n\r\nb@x\r\n", "|", ""},
        {"an empty first part: the others place it", "h\r\n\r\nb@x user unknown\r\n", "|user unknown", "b@x"},
        {"bare LF and bare CR end lines too", "h\r\n\r\na@x\nuser unknown\rb@x\r\n", "user unknown", ""},
        {"a phrase on the text's first and last line", "b@x user unknown", "user unknown", "b@x"},
        {"a part that spans a line end", "h\r\n\r\nb@x user\r\nunknown\r\nc@x\r\n", "user\r\nunknown", "b@x"},
    };
    for (const PhraseLineCase &c : cases)
        EXPECT_EQ(AddressOnPhraseLine(c.text, c.phrase), c.address) << c.name;
}

TEST(BouncedAddress, ThePhraseLineComesBeforeTheRecipientLine)
{
    // The lines start at 5 (ann), 28 (bob) and 51 (to:), so position 30 lies before the recipient
    // line and that line counts.
    const std::string text = "h\r\n\r\nann@x.y: mailbox full\r\nbob@x.y: user unknown\r\nto: cid@x.y\r\n";
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 30, "user unknown"), "bob@x.y");
    // Without an address on its line, the recipient line and the body stand.
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 30, "bob@x.y: user unknown"), "cid@x.y");
    // Parts on two lines: the line of the first part, before the recipient line.
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 1, "mailbox full|user unknown"), "ann@x.y");
}

TEST(BouncedAddress, FallBacksGiveAWellFormedAddressOrNothing)
{
    // The position passed is 1, so the to: lines count. Except in the quoted row the line with
    // "refused" holds no address, and the answer must come from the fall-backs. A recipient line
    // with nothing usable, such as "to: <bob>", leaves the choice to the body.
    const struct {
        const char *name;
        std::string text;
        std::string address;
    } cases[] = {
        {"a recipient line that names nobody", "h\r\n\r\nann@x.y\r\nrefused\r\nto: undisclosed-recipients:;\r\n",
         "ann@x.y"},
        {"a recipient line without a domain", "h\r\n\r\nann@x.y\r\nrefused\r\nto: <bob>\r\n", "ann@x.y"},
        {"7-bit Japanese text before the address", "h\r\n\r\n\x1b$B08@h$N%a!<%k\x1b(B +f0e*$k@8\r\nann@x.y\r\nrefused\r\n",
         "ann@x.y"},
        {"nothing but such text", "h\r\n\r\n\x1b$B08@h$N%a!<%k\x1b(B +f0e*$k@8\r\nrefused\r\n", ""},
        {"dots after a body address", "h\r\n\r\nrefused\r\nwrite to ann@x.y.\r\n", "ann@x.y"},
        {"quotes around an address", "h\r\n\r\nrefused: sent to 'ann@x.y'\r\n", "ann@x.y"},
        {"a part delimiter made like an address", "h\r\n\r\n--==_12@x.y==_\r\nrefused\r\nann@x.y\r\n", "ann@x.y"},
        {"a wildcard", "h\r\n\r\nrefused\r\nx-match: *@x.y\r\nann@x.y\r\n", "ann@x.y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GETBOUNCEDADDRESS(c.text, 1, "refused"), c.address) << c.name;
}

TEST(BouncedAddress, UsableAddresses)
{
    for (const char *address : {"b@x.y", "first.last@mail.example.org", "a+tag@mx-1.example", "o'neil@x.co",
                                "k@xn--bcher-kva.example", "a@1.example"})
        EXPECT_TRUE(IsUsableAddress(address)) << address;
    // The rows cover an empty side of '@', a domain without a dot, empty labels, labels that begin
    // or end with '-', characters foreign to a domain, and dots at the edge of or doubled in the
    // local part.
    for (const char *address : {"", "b", "@x.y", "b@", "b@x", "+f0e*$k@8", "$b08@h", "b@1.2.3.4", "b@x.y.", "b@.x.y",
                                "b@x..y", "b@-x.y", "b@x-.y", "b@x_y.z", "b@x+y.z", ".b@x.y", "b.@x.y", "a..b@x.y",
                                "a@b@x.y", "undisclosed-recipients:;", "*@x.y", "'_@x.y"})
        EXPECT_FALSE(IsUsableAddress(address)) << address;
}

TEST(AddressOnPhraseLine, LinesThatHoldOnlyTheFirstPartCostOnePass)
{
    std::string text = "h\r\n\r\n";
    while (text.size() < 4u * 1000u * 1000u)
        text += "550 a@b.c\r\n";
    // The long run of 5s ends in "550", so this last line holds both parts but no address. The run
    // also keeps a search for "550" close to a match at each byte.
    text += std::string(4u * 1024u * 1024u, '5') + "0 user unknown\r\n";
    // No line holds the whole phrase: the first line that holds its first part.
    EXPECT_EQ(AddressOnPhraseLine(text, "550|user unknown|z"), "a@b.c");
    // Now the last line holds the whole phrase and decides, although it has no address; the
    // 360,000 lines above no longer matter.
    EXPECT_EQ(AddressOnPhraseLine(text, "550|user unknown"), "");
}

TEST(BodyAddresses, OrderWithoutDuplicatesOrSystemMailboxes)
{
    // Among those dropped are h (header), m, r, rp, i and f (after their labels), the system
    // mailboxes, the repeated b with its dots, and j@8 and d@x, whose domains have no dot.
    const std::string text = "h@x.y\r\n\r\nMessage-ID: <m@x.y>\r\nreply-to: r@x.y\r\npostmaster@x.y b@x.y "
                             "localhost@x.y c@x.y b@x.y... first_last@x.y Return-Path: <rp@x.y> id <i@x.y> for f@x.y "
                             "j@8 d@x\r\n";
    EXPECT_EQ(COLLECTBODYADDRESSES(text), (std::vector<std::string>{"b@x.y", "c@x.y"}));
    EXPECT_EQ(COLLECTBODYADDRESSES(text, 1), (std::vector<std::string>{"b@x.y"}));
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 1), "b@x.y");
}

// The body is blanked and searched in pieces that end before a CR LF; every blanked
// pattern and address must come out as from the whole body at once, also where a piece
// ends next to one, and where ".+$" runs over a bare LF.
TEST(BodyAddresses, PiecesFindWhatTheWholeBodyFinds)
{
    const std::vector<std::string> lines = {
        "for <a1@x.y>",       "message-id: <m@x.y>", "x-sender: s@x.y",   "reply-to: r@x.y, r2@x.y",
        "id <i@x.y>",         "return-path: <p@x.y>", "for f@x.y",        "--==_12@x.y==_",
        "original-envelope-id: o@x.y", "x-ms-tnef-correlator: <t@x.y>", "x-sender: a\nb1@x.y", "b2@x.y",
        "c@x.y... for",       "<d@x.y>",              "for\n<e@x.y>",     "b2@x.y again",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::string text = "h: x\r\n\r\n";
        for (int i = 0; i < 60; ++i) {
            text += lines[random() % lines.size()];
            // One line in four, on average, ends in a bare CR, where a piece cannot end, so the
            // cut must move to a later CR LF.
            text += random() % 4 == 0 ? "\r" : "\r\n";
        }
        // A first piece of SIZE_MAX takes the body in one go and gives the reference result.
        const std::vector<std::string> whole = COLLECTBODYADDRESSES(text, SIZE_MAX, nullptr, SIZE_MAX);
        // Sizes 1 to 3 are shorter than any of the lines, so cuts fall close to labels and
        // addresses.
        for (size_t firstPiece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{16}, size_t{100}}) {
            EXPECT_EQ(COLLECTBODYADDRESSES(text, SIZE_MAX, nullptr, firstPiece), whole) << text;
            // Stopping early must give a prefix: with three addresses and limit 2, the first two.
            // An empty reference skips this loop.
            for (size_t limit = 1; limit <= whole.size(); ++limit)
                EXPECT_EQ(COLLECTBODYADDRESSES(text, limit, nullptr, firstPiece),
                          std::vector<std::string>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(limit)));
        }
    }
}

TEST(BodyAddresses, LongLocalPartRunsCostOnePass)
{
    // The address comes after the run, so the search cannot stop early.
    std::string text = "h\r\n\r\n" + std::string(4u * 1024u * 1024u, 'k') + " z@x.y\r\n";
    EXPECT_EQ(GETBOUNCEDADDRESS(text, 1), "z@x.y");
}

}  // namespace
}  // namespace kelvane
