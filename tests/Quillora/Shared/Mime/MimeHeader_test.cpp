// The header list: parsing header blocks, reading values back, setting values (with the
// encoding of subjects and display names and the guard against header injection), and
// writing the list out.
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Written(const CMimeHeader &header)
{
    std::string text;
    header.ToString(text);
    return text;
}

TEST(CMimeHeader, FoldedLinesAreKeptAndReadBackUnfolded)
{
    CMimeHeader header;
    header.Parse("Subject: Hello\n\tworld\nX-Deep: a\n   b\nSubject: second\n\nbody: not a header\n");
    EXPECT_EQ(header.GetHeader("Subject"), "Hello world");
    EXPECT_EQ(header.GetHeader("x-deep"), "a b");
    EXPECT_EQ(Written(header), "Subject: Hello\n\tworld\nX-Deep: a\n b\nSubject: second\n");
    EXPECT_FALSE(header.HasHeader("body"));
}

// Lines of mail hold at most 998 octets: a longer header line is folded before a blank,
// and a subject whose one encoded word would not fit becomes words of at most 75
// characters. Where no blank lets a line fold short enough, a free-text field (the
// subject, "X-" fields) goes out as encoded words, each on a line of 76 characters at
// most, and an address field's long display name too. Read back, every value is what was
// set. A structured field without a place to fold is written as it is, and says so.
TEST(CMimeHeader, LinesTooLongForMailAreFoldedWhereTheValueAllowsAndReadBackTheSame)
{
    std::string references;
    for (int i = 0; i < 60; ++i)
        references += (i == 0 ? "" : " ") + std::string("<message-") + std::to_string(i) + "." +
                      std::string(20, 'x') + "@example.org>";
    std::string subject;
    for (int i = 0; i < 200; ++i)
        subject += "\xD0\x9F\xD1\x80\xD0\xB8 "; // three Cyrillic letters and a blank
    std::string umlauts;
    for (int i = 0; i < 700; ++i)
        umlauts += "\xC3\xB6"; // one word of 700 letters o with diaeresis
    const std::string unbroken(1200, 'u');
    struct Case {
        const char *name;
        std::string value;
        bool fits;          // every written line within the limit
        bool encodedLines;  // written as encoded words, each on a line of at most 76
        std::string readBack = {}; // the value read back, when it is not the value set
    } const cases[] = {
        {"References", references, true, false},
        {"Subject", subject, true, false},
        {"To", "\"" + std::string(400, 'n') + " " + std::string(400, 'm') + " " + std::string(400, 'o') +
                   "\" <to@example.org>",
         true, false},
        {"Subject", std::string(1500, 's'), true, true},
        {"Subject", "Re: " + umlauts + " ?_=?x?= end", true, true},
        {"X-Unbroken", unbroken, true, true},
        {"Thread-Topic", std::string(1100, 't'), true, true},
        {"From", "\"" + std::string(1100, 'n') + "\" <joe@example.org>", true, false,
         std::string(1100, 'n') + " <joe@example.org>"},
        {"CC", "ann@example.org, " + std::string(950, 'c') + " <cc@example.org>", true, false,
         "ann@example.org, " + std::string(950, 'c') + " <cc@example.org>"},
        {"References", "<" + std::string(1100, 'r') + "@example.org>", false, false},
        {"X-Short", "short", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value.substr(0, 40));
        CMimeHeader one;
        ASSERT_TRUE(one.SetHeader(c.name, c.value));
        const std::string block = Written(one);
        CMimeHeader read;
        read.Parse(block + "\n");
        EXPECT_EQ(read.GetHeader(c.name), c.readBack.empty() ? c.value : c.readBack);
        size_t longest = 0;
        for (size_t start = 0, end; start < block.size(); start = end + 1) {
            end = block.find('\n', start);
            longest = std::max(longest, end - start);
            // A continuation line carries text, never white space alone.
            if (start > 0) {
                EXPECT_NE(block.find_first_not_of(" \t", start), end);
            }
            if (c.encodedLines) {
                EXPECT_LE(end - start, 76u);
                EXPECT_EQ(block.compare(start + (start == 0 ? std::string(c.name).size() + 2 : 1), 10, "=?utf-8?Q?"),
                          0);
            }
        }
        EXPECT_EQ(longest <= kMaxMailLineOctets, c.fits) << longest;
        EXPECT_EQ(one.GetFields().front().FitsMailLines(), c.fits);
        // Each encoded word holds at most 75 characters.
        for (size_t at = block.find("=?"); at != std::string::npos; at = block.find("=?", at + 2))
            EXPECT_LE(block.find("?=", at + 10) + 2 - at, 75u);
    }
    // A value written on one line stays on one line.
    CMimeHeader shortOne;
    shortOne.SetHeader("X-Short", "short");
    EXPECT_EQ(Written(shortOne), "X-Short: short\n");
}

TEST(CMimeHeader, LinesWithoutAColonAndLeadingContinuations)
{
    CMimeHeader header;
    header.Parse(" dropped: before any field\nno colon here\nSubject: first\ntwo words\n");
    ASSERT_EQ(header.GetFields().size(), 1u);
    EXPECT_EQ(header.GetHeader("Subject"), "first\ntwo words");
    EXPECT_EQ(Written(header), "Subject: first\ntwo words\n");
    // Read again, the block gives the same value (the line is not repeated or grown).
    CMimeHeader again;
    again.Parse(Written(header));
    EXPECT_EQ(again.GetHeader("Subject"), "first\ntwo words");
}

TEST(CMimeHeader, CrLfAndLfBlocksGiveTheSameFieldsAndTheBlockEndsAtTheFirstEmptyLine)
{
    CMimeHeader lf, crlf, mixed;
    lf.Parse("From: a@b\nSubject: x\n\tcontinued\n\nTo: body@x\n");
    crlf.Parse("From: a@b\r\nSubject: x\r\n\tcontinued\r\n\r\nTo: body@x\r\n");
    // Whichever separator comes first ends the block.
    mixed.Parse("From: a@b\r\nSubject: x\r\n\tcontinued\r\n\r\nTo: body@x\n\nCC: later@x\n");
    for (const CMimeHeader *h : {&crlf, &mixed}) {
        EXPECT_EQ(Written(*h), Written(lf));
        EXPECT_FALSE(h->HasHeader("To"));
        EXPECT_FALSE(h->HasHeader("CC"));
    }
    CMimeHeader whole;
    whole.Parse("From: a@b\nTo: c@d");
    EXPECT_EQ(whole.GetHeader("To"), "c@d");
}

TEST(CMimeHeader, RepeatedNamesAreFoundSetAndRemovedFirstFirst)
{
    CMimeHeader header;
    header.Parse("subject: old\nReceived: one\nReceived: two\n");
    EXPECT_EQ(header.GetHeader("received"), "one");
    header.SetHeader("RECEIVED", "changed");
    header.SetHeader("SUBJECT", "new");
    EXPECT_EQ(Written(header), "subject: new\nReceived: changed\nReceived: two\n");
    header.SetHeader("Received", "");
    EXPECT_EQ(Written(header), "subject: new\nReceived: two\n");
    header.SetHeader("X-New", "v");
    EXPECT_EQ(header.GetFields().back().GetName(), "X-New");
    EXPECT_NE(header.FindLast("received"), header.end());
}

TEST(CMimeHeaderField, EncodesOnlyTheSubjectAndDisplayNames)
{
    struct Case
    {
        const char *name;
        std::string value;
        std::string stored;
        std::string decoded = {}; // when not the value itself
    };
    const std::vector<Case> cases = {
        {"Subject", "Caf\xC3\xA9 ok", "=?utf-8?Q?Caf=C3=A9_ok?="},
        {"X-Other", "Caf\xC3\xA9 ok", "Caf\xC3\xA9 ok"},
        {"Subject", "=?utf-8?Q?already?= \xC3\xA9", "=?utf-8?Q?already?= \xC3\xA9", "already \xC3\xA9"},
        {"From", "Ren\xC3\xA9 Roe <rene@example.com>", "=?utf-8?Q?Ren=C3=A9_Roe?= <rene@example.com>"},
        {"To", "\"Ren\xC3\xA9\" <r@x.org>, Bob <b@x.org>; \"D\xC3\xB6" "e, J\" <j@x.org>",
         "=?utf-8?Q?Ren=C3=A9?= <r@x.org>, Bob <b@x.org>; =?utf-8?Q?=22D=C3=B6e=2C_J=22?= <j@x.org>",
         // quotes that protect nothing go; those around a comma stay inside the word
         "Ren\xC3\xA9 <r@x.org>, Bob <b@x.org>; \"D\xC3\xB6" "e, J\" <j@x.org>"},
        {"cc", "j@x.org (J\xC3\xB6rg)", "j@x.org (=?utf-8?Q?J=C3=B6rg?=)"},
        {"Reply-To", "plain@x.org", "plain@x.org"},
        {"BCC", "b\xC3\xBC@x.org", "b\xC3\xBC@x.org"},
    };
    for (const auto &c : cases) {
        const CMimeHeaderField field(c.name, c.value);
        EXPECT_EQ(field.GetStoredValue(), c.stored) << c.name << ": " << c.value;
        EXPECT_EQ(field.GetDecodedValue(), c.decoded.empty() ? c.value : c.decoded) << c.name;
    }
}

TEST(CMimeHeaderField, ValuesTheProgramSetsCannotAddHeaderLines)
{
    struct Case
    {
        const char *name;
        std::string value;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Subject", "Hi\r\nBcc: victim@x.org", "Subject: Hi Bcc: victim@x.org\n"},
        {"X-Vek-Source-Hint", "rule\n\nbody", "X-Vek-Source-Hint: rule  body\n"},
        {"X-Note", "folded\n\tline", "X-Note: folded\n\tline\n"},
        {"X-Note", "blank fold\n \nTo: x@y", "X-Note: blank fold   To: x@y\n"},
        {"From", "Eve\n <e@x.org>\nBcc: v@x.org", "From: Eve\n <e@x.org> Bcc: v@x.org\n"},
        {"Subject", "\xC3\xA9\n Bcc: v@x.org", "Subject: =?utf-8?Q?=C3=A9=0A_Bcc:_v@x.org?=\n"},
    };
    for (const auto &c : cases) {
        const CMimeHeaderField field(c.name, c.value);
        EXPECT_EQ(field.ToLine(), c.line) << c.value;
        CMimeHeader reread;
        reread.Parse(field.ToLine());
        EXPECT_EQ(reread.GetFields().size(), 1u) << c.value;
    }
}

TEST(CMimeHeader, NamesThatWouldWriteAnotherLineAreRefused)
{
    const std::vector<std::string> badNames = {"X-Name\nBcc", "X-Name\r\nBcc", "Bcc: v@x.org\nX", "X Name",
                                               "X\tName",    "X\x01Name",      "X\x7FName",       "", ":"};
    for (const auto &name : badNames) {
        CMimeHeader header;
        header.SetHeader("Subject", "s");
        ClearLastErrorText();
        EXPECT_FALSE(header.SetHeader(name, "v@x.org")) << name;
        EXPECT_EQ(Written(header), "Subject: s\n") << name;
        EXPECT_TRUE(HasLastErrorText()) << name;
        EXPECT_FALSE(IsValidHeaderName(name)) << name;
    }
    EXPECT_TRUE(IsValidHeaderName("X-Vek-Msg-ID"));
    EXPECT_TRUE(IsValidHeaderName("X-Caf\xC3\xA9"));
    // Removing asks nothing of the name: a parsed field may hold a blank in its own.
    CMimeHeader parsed;
    parsed.Parse("X Name: v\nSubject: s\n");
    EXPECT_TRUE(parsed.SetHeader("X Name", ""));
    EXPECT_EQ(Written(parsed), "Subject: s\n");
}

TEST(CMimeHeaderField, DecodedDisplayNamesAddNoAddress)
{
    // An encoded word is one word, whatever its text holds. Inside angle brackets, or
    // where reading it as a name would change the address, it is not decoded: it keeps
    // its text with the list's punctuation made "_".
    struct Case
    {
        std::string stored;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"=?utf-8?Q?victim@example.org,?= <eve@example.org>", "\"victim@example.org,\" <eve@example.org>"},
        {"=?utf-8?B?dmljdGltQGV4YW1wbGUub3JnLA==?= <eve@example.org>", "\"victim@example.org,\" <eve@example.org>"},
        {"=?utf-8?Q?a<victim@x.org>?= <eve@x.org>", "\"a\xE2\x80\xB9victim@x.org\xE2\x80\xBA\" <eve@x.org>"},
        {"=?utf-8?Q?a=22,_b=5C?= <eve@x.org>", "\"a', b/\" <eve@x.org>"},
        {"\"=?utf-8?Q?a=22,b?=\" <eve@x.org>", "\"a',b\" <eve@x.org>"},
        {"=?utf-8?Q?victim?=@example.org", "=?utf-8?Q?victim?=@example.org"},
        {"<=?utf-8?Q?v@x.org,w@x.org?=>, < =?utf-8?Q?u@x.org?= >", "<=?utf-8?Q?v_x.org_w_x.org?=>, < =?utf-8?Q?u_x.org?= >"},
        // A bare address followed by a word: read as a name the word would drop the text
        // that the address parser takes for part of the address, so the word stays as a
        // plain word of its own.
        {"x@y.org =?utf-8?Q?a,_b?=", "x@y.org =?utf-8?Q?a__b?="},
        {"x@y.org (=?utf-8?Q?a,b?=)", "x@y.org (\"a,b\")"},
        // Names that hold nothing of the list's punctuation read as before.
        {"Hans =?utf-8?Q?M=C3=BCller?= <h@x.org>", "Hans M\xC3\xBCller <h@x.org>"},
        {"=?utf-8?Q?a?= =?utf-8?Q?b?= <ab@x.org>, =?iso-8859-1?Q?J=F6rg?= <j@x.org>", "ab <ab@x.org>, J\xC3\xB6rg <j@x.org>"},
        {"j@x.org (=?utf-8?Q?J=C3=B6rg?=)", "j@x.org (J\xC3\xB6rg)"},
        {"=?utf-8?Q?=22M=C3=BCller=2C_Hans=22?= <h@x.org>", "\"M\xC3\xBCller, Hans\" <h@x.org>"},
        {"plain@x.org, \"Roe, J\" <j@x.org>", "plain@x.org, \"Roe, J\" <j@x.org>"},
    };
    for (const auto &c : cases) {
        CMimeHeader header;
        header.Parse("To: " + c.stored + "\n");
        EXPECT_EQ(header.GetHeader("To"), c.decoded) << c.stored;
        // Written back, as a reply does, the value holds the same addresses.
        CMimeHeader reply;
        reply.SetHeader("To", header.GetHeader("To"));
        CMimeHeader reread;
        reread.Parse(Written(reply));
        EXPECT_EQ(reread.GetHeader("To"), c.decoded) << c.stored;
    }
}

TEST(HeaderFunctions, SplitUnfoldAndNameTests)
{
    std::string name, value;
    EXPECT_TRUE(SplitHeaderLine("  Subject :  a: b \r", name, value));
    EXPECT_EQ(name, "Subject");
    EXPECT_EQ(value, "a: b");
    SetLastErrorText(std::string("old"));
    EXPECT_FALSE(SplitHeaderLine("no colon", name, value));
    EXPECT_FALSE(HasLastErrorText());

    EXPECT_EQ(UnfoldHeaderValue("a\n\tb\n c"), "a b c");
    EXPECT_EQ(UnfoldHeaderValue("a\n\n\tb"), "a b");
    EXPECT_EQ(UnfoldHeaderValue("a\nb"), "a\nb");

    EXPECT_TRUE(IsContentHeaderName("content-TYPE"));
    EXPECT_FALSE(IsContentHeaderName("Content"));
    EXPECT_TRUE(IsEncodableHeaderName("reply-to"));
    EXPECT_FALSE(IsEncodableHeaderName("Sender"));
}

TEST(CMimeHeader, ForEachWalksASnapshotAndReportsOurExceptions)
{
    CMimeHeader header;
    header.Parse("A: 1\nB: 2\nC: 3\n");
    std::vector<std::string> seen;
    EXPECT_TRUE(header.ForEach([&](const std::string &name, const std::string &value) {
        seen.push_back(name + "=" + value);
        header.SetHeader(name, ""); // changing the walked list is allowed
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"A=1", "B=2", "C=3"}));
    EXPECT_TRUE(header.GetFields().empty());

    header.Parse("A: 1\nB: 2\n");
    int calls = 0;
    EXPECT_FALSE(header.ForEach([&](const std::string &, const std::string &) {
        ++calls;
        ThrowVekException("stopped here", 0);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(GetLastErrorText(), "stopped here");
    EXPECT_THROW(header.ForEach([](const std::string &, const std::string &) { throw 42; }), int);
}

TEST(CMimeHeader, CopyMissingFromSkipsContentFieldsAndPresentNames)
{
    CMimeHeader source, target;
    source.Parse("From: a@b\nContent-Type: text/html\nSubject: =?utf-8?Q?caf=C3=A9?=\nTo: new@x\nX-Empty: \n");
    target.Parse("To: kept@x\n");
    target.CopyMissingFrom(source);
    EXPECT_EQ(Written(target), "To: kept@x\nFrom: a@b\nSubject: =?utf-8?Q?caf=C3=A9?=\n");

    // Names match without regard to case; the first field of a name that is copied wins,
    // and an empty one does not keep a later field of its name out.
    CMimeHeader repeated, into;
    repeated.Parse("received: r1\nX-A: \nX-A: second\nX-A: third\nReceived: r2\n");
    into.Parse("RECEIVED: own\n");
    into.CopyMissingFrom(repeated);
    EXPECT_EQ(Written(into), "RECEIVED: own\nX-A: second\n");

    CMimeHeader mixed;
    mixed.Parse("From: a@b\ncontent-type: text/plain\nX-1: 1\nContent-ID: <x>\nX-1: 2\n");
    mixed.RemoveNonContentFields();
    EXPECT_EQ(Written(mixed), "content-type: text/plain\nContent-ID: <x>\n");
}

} // namespace
