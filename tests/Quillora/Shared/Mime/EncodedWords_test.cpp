// Encoded header words: what needs encoding, the exact words written, and decoding of
// received words (Q and B forms, adjacent words, damaged words, foreign charsets).
#include "Quillora/Shared/Mime/EncodedWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests pin the exact text the encoder writes, then what the decoder makes of its output and
// of words from elsewhere. Most are tables of input and expected result, checked row by row so
// that one failure does not hide the others. Encoding works on a whole value: it becomes a single
// UTF-8 Q word or stays as it is. The last test covers the parser that splits one word into
// charset, encoding letter and text.
TEST(HeaderValueNeedsEncoding, FlagsEightBitControlsAndEqualsUnlessAWordIsThere)
{
    struct Case
    {
        std::string value;
        bool expected;
    };
    // A lone "=" is enough to ask for encoding, while TAB, line feed and CR are not. A value that
    // already holds a word is left alone even with eight-bit bytes beside it, as encoding it again
    // would wrap the finished word.
    const std::vector<Case> cases = {
        {"Plain ASCII subject", false},
        {"tab\tline\nfeed\rreturn", false},
        {"a=b", true},
        {"caf\xC3\xA9", true},
        {std::string("\x7F"), true},
        {std::string("\x01"), true},
        {"=?utf-8?Q?x?= caf\xC3\xA9", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HeaderValueNeedsEncoding(c.value), c.expected) << c.value;
}

TEST(EncodeHeaderValue, WritesOneUtf8WordOrTheValueItself)
{
    EXPECT_EQ(EncodeHeaderValue("Hello world"), "Hello world");
    EXPECT_EQ(EncodeHeaderValue("Caf\xC3\xA9 au lait"), "=?utf-8?Q?Caf=C3=A9_au_lait?=");
    // A blank is written as "_", so a real underscore must become =5F, and "?" becomes =3F because
    // it separates the fields of a word. The lone 0xE9 is not valid UTF-8 but is still written
    // byte for byte.
    EXPECT_EQ(EncodeHeaderValue("why? a_b \xE9"), "=?utf-8?Q?why=3F_a=5Fb_=E9?=");
    EXPECT_EQ(EncodeHeaderValue(".start=1"), "=?utf-8?Q?=2Estart=3D1?=");
    // A TAB or line feed inside a word would split it or the header line.
    EXPECT_EQ(EncodeHeaderValue("a\tb\n c\xE9"), "=?utf-8?Q?a=09b=0A_c=E9?=");
    EXPECT_EQ(EncodeHeaderValue("=?x?Q?y?= \xE9"), "=?x?Q?y?= \xE9");

    // These 200 bytes take 600 characters as =E9, yet the result must stay one word on one line:
    // searching from index 1 finds no second opening.
    const std::string longValue(200, '\xE9');
    const std::string word = EncodeHeaderValue(longValue);
    EXPECT_EQ(word.find('\n'), std::string::npos);
    EXPECT_EQ(word.rfind("=?", 0), 0u);
    EXPECT_EQ(word.find("=?", 1), std::string::npos);
    EXPECT_EQ(DecodeHeaderValue(word), longValue);
}

// Quotes, commas, angle brackets and "@" have a meaning in an address line, so inside the word
// they appear only as hex: the comma is =2C and "<" is =3C.
TEST(EncodeHeaderPhrase, EscapesEverythingThatCouldEndADisplayName)
{
    EXPECT_EQ(EncodeHeaderPhrase("Ren\xC3\xA9 \"O'Neil\", <x@y>"),
              "=?utf-8?Q?Ren=C3=A9_=22O=27Neil=22=2C_=3Cx=40y=3E?=");
    EXPECT_EQ(EncodeHeaderPhrase("Plain Name"), "Plain Name");
}

TEST(DecodeHeaderValue, DecodesWordsAndKeepsEverythingElse)
{
    struct Case
    {
        // Printed on failure, since the values themselves may be unreadable bytes.
        const char *name;
        std::string value;
        // A std::string because one expected result contains a NUL, at which a char pointer would
        // end.
        std::string expected;
    };
    // Neighbouring words of one charset act as one run of bytes, so a character may be cut between
    // them: =C3 and =A9 give one letter, and UTF-16BE 00 48 00 followed by 69 gives "Hi". In plain
    // utf-16 a mark opening a word sets the byte order and vanishes: FF FE 48 00 is "H", then FE
    // FF 00 69 is "i". The same character further inside a word, or under utf-16le, is kept as
    // text.
    const std::vector<Case> cases = {
        {"round trip with ? and _", EncodeHeaderValue("a?b_c \xC3\xA9"), "a?b_c \xC3\xA9"},
        {"adjacent words lose the blank between", "=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
        {"word then text keeps the blank", "=?utf-8?Q?a?= b", "a b"},
        {"text then word keeps the blank", "b =?utf-8?Q?a?=", "b a"},
        {"lower-case q", "=?utf-8?q?x_y?=", "x y"},
        {"B and b forms", "=?utf-8?B?SGk=?= =?UTF-8?b?IQ==?=", "Hi!"},
        {"base64 stops at a NUL", "=?utf-8?B?YQBi?=", "a"},
        {"each base64 word stops at its own NUL", "=?utf-8?B?YQBi?= =?utf-8?B?Yw==?=", "ac"},
        {"a NUL from Q is kept", "=?utf-8?Q?a=00b?=", std::string("a\0b", 3)},
        {"latin-1 base64 stops at a NUL", "=?iso-8859-1?B?6QDp?=", "\xC3\xA9"},
        // In UTF-16 and UTF-32 most characters hold zero bytes: only a NUL character,
        // found after conversion, ends a word.
        {"utf-16 with a byte order mark", "=?utf-16?B?//5IAGkA?=", "Hi"},
        {"utf-16be", "=?UTF-16BE?B?AEgAaQ==?=", "Hi"},
        {"utf-32le", "=?utf-32le?B?SAAAAGkAAAA=?=", "Hi"},
        {"utf-16 code unit split across words", "=?utf-16be?B?AEgA?= =?utf-16be?B?aQ==?=", "Hi"},
        {"utf-16 word stops at a NUL character", "=?utf-16be?B?AEgAAABp?= =?utf-16be?B?ACE=?=", "H!"},
        // Every word of a UTF-16 or UTF-32 run may open with its own byte order mark.
        {"utf-16 le marks on both words", "=?utf-16?B?//5IAA==?= =?utf-16?B?//5pAA==?=", "Hi"},
        {"utf-16 be marks on both words", "=?utf-16?B?/v8ASA==?= =?utf-16?B?/v8AaQ==?=", "Hi"},
        {"utf-16 later word in the other byte order", "=?utf-16?B?//5IAA==?= =?utf-16?B?/v8AaQ==?=", "Hi"},
        {"utf-16 later word without a mark keeps the order", "=?utf-16?B?/v8ASA==?= =?utf-16?B?AGk=?=", "Hi"},
        {"utf-32 marks on both words", "=?utf-32?B?//4AAEgAAAA=?= =?UTF-32?B?AAD+/wAAAGk=?=", "Hi"},
        {"U+FEFF inside a later word is text", "=?utf-16?B?//5IAA==?= =?utf-16?B?//5pAP/+IQA=?=",
         "Hi\xEF\xBB\xBF!"},
        {"U+FEFF cut across two words is text", "=?utf-16?B?//7/?= =?utf-16?B?/kgA?=", "\xEF\xBB\xBFH"},
        {"utf-16 mark cut across the first two words", "=?utf-16?B?/g==?= =?utf-16?B?/wBI?=", "H"},
        // A converter once set to big-endian must not carry that order into later text.
        {"utf-16 le mark after big-endian text", "=?utf-16?B?//5IAGkA?=", "Hi"},
        {"utf-32 le mark after big-endian text", "=?utf-32?B?//4AAEgAAAA=?=", "H"},
        {"explicit byte order keeps U+FEFF", "=?utf-16le?B?SAA=?= =?utf-16le?B?//5pAA==?=",
         "H\xEF\xBB\xBFi"},
        {"unclosed word copied", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
        {"two letters are no encoding", "=?utf-8?QQ?abc?=", "=?utf-8?QQ?abc?="},
        {"equals-question mark then a word", "=?=?utf-8?Q?x?=", "=?x"},
        {"latin-1 converted to UTF-8", "=?iso-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"windows-1252 quote", "=?windows-1252?Q?=93hi=94?=", "\xE2\x80\x9Chi\xE2\x80\x9D"},
        {"charset with language", "=?iso-8859-1*fr?Q?=E9?=", "\xC3\xA9"},
        {"unknown charset keeps the bytes", "=?x-unknown-set?Q?=E9?=", "\xE9"},
        {"character split across two words",
         "=?utf-8?B?w6k=?= =?utf-8?Q?=C3?= =?utf-8?Q?=A9?=", "\xC3\xA9\xC3\xA9"},
        {"shift_jis split across words", "=?shift_jis?B?gqA=?= =?shift_jis?B?gqI=?=",
         "\xE3\x81\x82\xE3\x81\x84"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHeaderValue(c.value), c.expected) << c.name;
}

// Without a mark the byte order is up to the converter, so no fixed text is expected. The same
// word is decoded before and after a big-endian one, and the order of these three calls is the
// point: state left behind by the second would change the third.
TEST(DecodeHeaderValue, UnmarkedUtf16KeepsItsByteOrderAfterBigEndianText)
{
    const std::string unmarked = "=?utf-16?B?SABpAA==?=";
    const std::string before = DecodeHeaderValue(unmarked);
    EXPECT_EQ(DecodeHeaderValue("=?utf-16?B?/v8ASA==?="), "H");
    EXPECT_EQ(DecodeHeaderValue(unmarked), before);
}

TEST(ParseEncodedWord, GivesThePartsAndTheEnd)
{
    size_t end = 0;
    std::string charset, text;
    char encoding = 0;
    // The word starts at index 2 and is 22 characters long, so end is 24, one past its closing
    // "?=". The text comes back still encoded.
    ASSERT_TRUE(ParseEncodedWord("x =?ISO-8859-1?Q?a=20b?= y", 2, end, charset, encoding, text));
    EXPECT_EQ(charset, "ISO-8859-1");
    EXPECT_EQ(encoding, 'Q');
    EXPECT_EQ(text, "a=20b");
    EXPECT_EQ(end, 24u);
    EXPECT_TRUE(ParseEncodedWord("=?" "?Q?" "?=", 0, end, charset, encoding, text));
    EXPECT_EQ(charset, "");
    EXPECT_EQ(end, 7u);
    EXPECT_FALSE(ParseEncodedWord("=?a?Q?b?", 0, end, charset, encoding, text));
    EXPECT_FALSE(ParseEncodedWord("=?a?Q", 0, end, charset, encoding, text));
    // The word must begin exactly at the given position; the parser does not search ahead for one.
    EXPECT_FALSE(ParseEncodedWord("x=?a?Q?b?=", 0, end, charset, encoding, text));
}

} // namespace
