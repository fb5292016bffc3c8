// Quoted-printable and base64 coding: the exact bytes of each rule, and round trips of
// random bytes where one-shot coding must equal coding in 1000-byte pieces.
#include "Quillora/Shared/Mime/MimeCoder.h"
#include "Quillora/Shared/Mime/TransferCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Input and expectation are std::string so that they can hold NUL bytes; a literal with a NUL
// inside needs its length given, or it would be cut there.
struct CodingCase
{
    const char *name;
    std::string input;
    std::string expected;
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

TEST(QpEncodeText, WritesTheFixedBytesOfEachRule)
{
    // A soft break "=\n" comes once the output column passes 72. After 71 letters "=E9" reaches
    // column 74, so the break follows it and "y" starts a new line. Text without a final line end
    // is closed by the same "=\n", but not twice: 73 letters already end in a break. A blank or
    // tab before a line end gets a soft break after it, so that it does not end the line.
    const std::vector<CodingCase> cases = {
        {"plain short line", "Hello", "Hello=\n"},
        {"empty", "", ""},
        {"line end closes the line", "a\n", "a\n"},
        {"100 letters break after 73", Repeat('x', 100), Repeat('x', 73) + "=\n" + Repeat('x', 27) + "=\n"},
        {"72 letters stay on one line", Repeat('x', 72), Repeat('x', 72) + "=\n"},
        {"73 letters take the soft break", Repeat('x', 73), Repeat('x', 73) + "=\n"},
        {"escape pushing past column 72", Repeat('x', 71) + "\xE9" + "y", Repeat('x', 71) + "=E9=\ny=\n"},
        {"blank before line end", "a \nb", "a =\n\nb=\n"},
        {"tab before line end", "a\t\n", "a\t=\n\n"},
        {"blank before CR LF", "a \r\nb", "a =\r\n\r\nb=\n"},
        {"CR LF kept", "a\r\nb", "a\r\nb=\n"},
        {"full stop at line start", ".\n.a.b", "=2E\n=2Ea.b=\n"},
        {"full stop inside a line", "a.b", "a.b=\n"},
        {"8-bit letter and equals sign", "\xE9=", "=E9=3D=\n"},
        {"control characters and 127", std::string("\x01\x7F\t", 3), "=01=7F\t=\n"},
        {"NUL", std::string("\0", 1), "=00=\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QpEncodeText(c.input), c.expected) << c.name;
}

TEST(QpEncodeText, NoLineIsLongerThan76Characters)
{
    // The fixed seed gives the same text on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text.push_back(static_cast<char>(random() % 4 == 0 ? '\n' : random() % 256));
    const std::string encoded = QpEncodeText(text);
    size_t lineStart = 0;
    // The step at encoded.size() stands in for a line feed, so a last line without one is measured
    // too. The count includes the "=" of a soft break: at most 72 columns, a three-character
    // escape and the "=" make 76.
    for (size_t i = 0; i <= encoded.size(); ++i)
        if (i == encoded.size() || encoded[i] == '\n') {
            EXPECT_LE(i - lineStart, 76u);
            lineStart = i + 1;
        }
}

TEST(QpDecodeText, DecodesLenientlyAsTheRulesSay)
{
    // An escape always uses up its characters, even when it yields nothing: in "a=4\nb" the digit
    // and the line feed both vanish. Invalid digits still produce one byte instead of being copied
    // through. A CR is dropped only when escaped; a raw CR LF stays.
    const std::vector<CodingCase> cases = {
        {"equals sign", "=3D", "="},
        {"lower-case digits", "=e9", "\xE9"},
        {"escaped CR is dropped", "a=0Db", "ab"},
        {"soft break", "a=\nb", "ab"},
        {"soft break with CR", "a=\r\nb", "ab"},
        {"raw line ends kept", "a\r\nb\n", "a\r\nb\n"},
        {"unfinished escape at the end", "ab=4", "ab"},
        {"lone equals sign at the end", "ab=", "ab"},
        {"line feed after first digit ends the escape", "a=4\nb", "ab"},
        {"invalid digits", "=ZZ", "\xFF"},
        {"one invalid digit", "=4Z", "\x7F"},
        {"NUL is kept", "a=00b", std::string("a\0b", 3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QpDecodeText(c.input), c.expected) << c.name;
}

TEST(Base64EncodeBytes, BreaksLinesEvery72CharactersAndPads)
{
    // A line holds 18 groups of three bytes, 54 bytes in 72 characters. The CR LF is written as
    // soon as the line is full, even if no byte follows.
    const std::vector<CodingCase> cases = {
        {"empty", "", ""},
        {"one byte", "M", "TQ=="},
        {"two bytes", "Ma", "TWE="},
        {"three bytes", "Man", "TWFu"},
        {"54 bytes fill one line", Repeat('\0', 54), Repeat('A', 72) + "\r\n"},
        {"55 bytes", Repeat('\0', 55), Repeat('A', 72) + "\r\nAA=="},
        {"56 bytes", Repeat('\0', 56), Repeat('A', 72) + "\r\nAAA="},
    };
    for (const auto &c : cases) {
        // The encoder appends to the string and must keep what is there. The prefix does not count
        // towards the line length: 54 bytes still give 72 characters before the break.
        std::string out = "prefix:";
        Base64EncodeBytes(c.input.data(), c.input.size(), out);
        EXPECT_EQ(out, "prefix:" + c.expected) << c.name;
    }
}

TEST(Base64DecodeText, SkipsNoiseAndStopsAtPadding)
{
    // Characters outside the alphabet do not count towards a group, so the noisy case reads as
    // "TWFu" and "TQ==", giving "Man" and "M". A group left without its fourth character is
    // dropped whole: the last "TW" adds nothing.
    const std::vector<CodingCase> cases = {
        {"plain", "TWFu", "Man"},
        {"padded one", "TQ==", "M"},
        {"padded two", "TWE=", "Ma"},
        {"line breaks, blanks, stray characters", "TW\r\nF u*!TQ\n==", "ManM"},
        {"incomplete last group", "TWFuTW", "Man"},
        {"pad in first place yields nothing", "=AAA", ""},
        {"pad in third place ends the group", "TQ=x", "M"},
        {"groups after a padded group go on", "TQ==TWFu", "MMan"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Base64DecodeText(c.input), c.expected) << c.name;
}

// Feeds the input through one coder, piece by piece, and then calls Finish for what the coder
// still holds. The coder carries state between calls, so each run needs a new one. The piece must
// not be 0, or the loop would not advance.
std::string CodeInPiecesOf(ByteCoder &coder, const std::string &input, size_t piece)
{
    std::string result;
    // The buffer is reused for each call, so its content is appended to the result before the next
    // one. The extra 16 bytes leave room beyond the piece's own output, also for Finish.
    std::vector<char> buffer(piece * kMaxCodedBytesPerInputByte + 16);
    for (size_t offset = 0; offset < input.size(); offset += piece) {
        const size_t n = std::min(piece, input.size() - offset);
        char *end = coder.Code(buffer.data(), input.data() + offset, input.data() + offset + n);
        result.append(buffer.data(), end);
    }
    char *end = coder.Finish(buffer.data());
    result.append(buffer.data(), end);
    return result;
}

TEST(TransferCoding, RandomBytesRoundTripAndOneShotEqualsStreaming)
{
    std::mt19937 random(12345);
    // Sizes 0 to 3 reach each form of padding, and 53 to 55 lie around the 54 bytes of a full
    // base64 line.
    for (size_t size : {0u, 1u, 2u, 3u, 53u, 54u, 55u, 999u, 1000u, 1001u, 4567u, 20000u}) {
        std::string bytes;
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(random() % 256));

        std::string base64;
        Base64EncodeBytes(bytes.data(), bytes.size(), base64);
        EXPECT_EQ(Base64DecodeText(base64), bytes) << size;
        Base64Encoder oneShot;
        // Size plus one puts all the bytes in a single piece and keeps the piece above 0 for empty
        // input.
        EXPECT_EQ(CodeInPiecesOf(oneShot, bytes, bytes.size() + 1), base64) << size;
        Base64Encoder oddPieces;
        // Seven is a multiple of neither 3 nor 4, so groups are split between pieces both when
        // encoding and when decoding.
        EXPECT_EQ(CodeInPiecesOf(oddPieces, bytes, 7), base64) << size;
        Base64Decoder decodeOddPieces;
        EXPECT_EQ(CodeInPiecesOf(decodeOddPieces, base64, 7), bytes) << size;
        // Stray bytes anywhere in a group are skipped, wherever the groups stand.
        std::string noisy;
        // A blank goes in before indexes 5, 18, 31 and so on, a line feed and "*" before 3, 20,
        // 37; where both fall together, the blank wins.
        for (size_t i = 0; i < base64.size(); ++i)
            noisy.append(i % 13 == 5 ? " " : i % 17 == 3 ? "\n*" : "").push_back(base64[i]);
        EXPECT_EQ(Base64DecodeText(noisy), bytes) << size;

        // Quoted-printable keeps every byte but a CR (line ends are its own business).
        std::string noCr = bytes;
        // The decoder drops an escaped CR, so a CR in the input might not come back.
        std::erase(noCr, '\r');
        const std::string qp = QpEncodeText(noCr);
        // The closing "=\n" decodes to nothing, so text without a final line feed returns without
        // one.
        EXPECT_EQ(QpDecodeText(qp), noCr) << size;
        QpEncoder qpOneShot;
        EXPECT_EQ(CodeInPiecesOf(qpOneShot, noCr, noCr.size() + 1), qp) << size;
        QpEncoder qpOddPieces;
        EXPECT_EQ(CodeInPiecesOf(qpOddPieces, noCr, 13), qp) << size;
        QpDecoder qpDecoder;
        // Pieces of five cut through some three-character escapes and soft breaks, which the
        // decoder must remember until the next piece.
        EXPECT_EQ(CodeInPiecesOf(qpDecoder, qp, 5), noCr) << size;
    }
}

} // namespace
