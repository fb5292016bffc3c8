// The digest of a received message: one for every copy and download of a message, another
// for another message, the same however the text is read, and its text form.
#include "Quillora/engine/answering/ReceivedDigest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

// A message as a POP3 server gives it, and the same with the sender's own UID field in its
// header block.
const std::string kMessage = "From: a@example.org\r\nSubject: Hello\r\n\r\nHello\r\n";
// The field stands below From:, which ends the run of top lines, so it is digested as part of the
// message and this text's digest differs from that of kMessage.
const std::string kMessageWithField =
    "From: a@example.org\r\nX-Vek-Msg-ID: forged\r\nSubject: Hello\r\n\r\nHello\r\n";

struct DigestCase {
  // Shown only in failure output, so it may hold spaces and commas, unlike the name of a
  // HeaderDigestCase.
  const char* what;
  std::string file;
  std::string base;  // the text whose digest the file must have, or must not have
  bool same;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DigestCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.what; }

class DigestCases : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestCases, GivesTheDigestOfWhatFollowsTheProgramsOwnLines) {
  const DigestCase& c = GetParam();
  EXPECT_EQ(DigestOfDownloadedText(c.file) == DigestOfDownloadedText(c.base), c.same) << c.what;
}

// In the rows that must match, only whole lines of the program's stand before the base text. In
// the others something stops the stripping early or the message itself differs. With a blank line
// first, the text up to the first colon is the line end plus X-Vek-Msg-ID, which is none of the
// program's names, so that line is digested too. The cut-off X-Vek-Msg must count as text: code
// that holds it back while waiting for a colon has to digest it at the end.
INSTANTIATE_TEST_SUITE_P(
    ReceivedDigest, DigestCases,
    ::testing::Values(
        DigestCase{"as downloaded", "X-Vek-Msg-ID: 17a\r\nX-Vek-Pop3MessageNumber: 3\r\n" + kMessage, kMessage, true},
        DigestCase{"line feeds alone", "X-Vek-Msg-ID: 17a\nX-Vek-Pop3MessageNumber: 3\n" + kMessage, kMessage, true},
        DigestCase{"handed on",
                   "X-Vek-Answer-By: {6f1c2a4e-0b7d-4e55-9a21-3c8d5e7f9b10}\r\nX-Vek-Msg-ID: 17a\r\n"
                   "X-Vek-Pop3MessageNumber: 3\r\n" + kMessage,
                   kMessage, true},
        DigestCase{"marked from another mailbox, number 0, any order, any letter case",
                   "x-vek-pop3messagenumber: 0\r\nX-VEK-MSG-ID: (from another mailbox) 17a server pop.example.org "
                   "login desk\r\nX-Vek-Answer-By: {6F1C2A4E-0B7D-4E55-9A21-3C8D5E7F9B10}\r\n" + kMessage,
                   kMessage, true},
        DigestCase{"only the program's lines", "X-Vek-Msg-ID: 17a\r\nX-Vek-Pop3MessageNumber: 3\r\n", "", true},
        DigestCase{"the last line of ours without its line end", "X-Vek-Msg-ID: 17a", "", true},
        DigestCase{"the sender's field below the top stays",
                   "X-Vek-Msg-ID: 17a\r\nX-Vek-Pop3MessageNumber: 3\r\n" + kMessageWithField, kMessage, false},
        DigestCase{"the field after a line that is not ours stays", "\r\nX-Vek-Msg-ID: 17a\r\n" + kMessage,
                   "\r\n" + kMessage, false},
        DigestCase{"a longer field name is not ours", "X-Vek-Msg-IDs: 17a\r\n" + kMessage, kMessage, false},
        DigestCase{"a name without its colon is not ours", "X-Vek-Msg-ID 17a\r\n" + kMessage, kMessage, false},
        DigestCase{"the start of a name at the end of the file is the message's", "X-Vek-Msg", "", false},
        DigestCase{"another body", "X-Vek-Msg-ID: 17a\r\nX-Vek-Pop3MessageNumber: 3\r\n" + kMessage + "!",
                   kMessage, false}));

// The digests are kept in files: the function behind them must never change.
TEST(ReceivedDigest, IsBlake2bOfSixteenBytes) {
  // Sixteen bytes give 32 hex digits. The expected values are literals because one computed here
  // would change along with the function and hide the change.
  EXPECT_EQ(DigestToHex(DigestOfDownloadedText("")), "cae66941d9efbd404e4d88758ea67670");
  // The top line is dropped before digesting, so this value pins the stripping as well as the
  // hash.
  EXPECT_EQ(DigestToHex(DigestOfDownloadedText("X-Vek-Msg-ID: 1\r\nFrom: a@example.org\r\n\r\nHello\r\n")),
            "e2fe1786484f45ec54b065ae7a296862");
}

TEST(ReceivedDigest, IsTheSameHoweverTheTextIsCut) {
  const std::string text = "X-Vek-Answer-By: {6f1c2a4e-0b7d-4e55-9a21-3c8d5e7f9b10}\r\nx-vek-msg-id: 17a\r\n"
                           "X-Vek-Pop3MessageNumber: 3\r\n" + kMessageWithField;
  const MessageDigest whole = DigestOfDownloadedText(text);
  // Both ends are included, so one piece is empty at cut 0 and at cut text.size(), where substr
  // still gives an empty view. The cuts between them fall inside field names, before colons and
  // between a carriage return and its line feed.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    CDownloadedDigest pieces;
    pieces.Add(std::string_view(text).substr(0, cut));
    pieces.Add(std::string_view(text).substr(cut));
    EXPECT_EQ(pieces.Finish(), whole) << "cut at " << cut;
  }
  // A single cut makes the digest carry its state over one boundary only; byte by byte, a field
  // name is spread over many calls.
  CDownloadedDigest bytes;
  // The view points at the loop's own copy of the character, which ends with the iteration, so Add
  // must have used or copied the byte when it returns.
  for (const char c : text) bytes.Add(std::string_view(&c, 1));
  EXPECT_EQ(bytes.Finish(), whole);
}

TEST(ReceivedDigest, OfAFileIsThatOfItsText) {
  // Longer than one read, with a top line of ours that crosses the first read's end.
  const std::string text = "X-Vek-Answer-By: " + std::string(70'000, 'x') + "\r\nX-Vek-Msg-ID: 17a\r\n" + kMessage +
                           std::string(100'000, 'y');
  const std::filesystem::path path = test_home::Root() / "message.eml";
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the whole
  // file is there when it is read below.
  std::ofstream(path, std::ios::binary) << text;
  MessageDigest digest{};
  ASSERT_TRUE(DigestOfDownloadedFile(path.string(), digest));
  // The first line alone is 17 + 70,000 + 2 = 70,019 bytes. It and the X-Vek-Msg-ID line must both
  // be gone, with every byte from From: to the last y still counted.
  EXPECT_EQ(digest, DigestOfDownloadedText(kMessage + std::string(100'000, 'y')));

  const std::string missing = (test_home::Root() / "missing.eml").string();
  // Cleared first, so that the path found in the error text can only come from the call that
  // follows.
  ClearLastErrorText();
  EXPECT_FALSE(DigestOfDownloadedFile(missing, digest));
  EXPECT_NE(GetLastErrorText().find(missing), std::string::npos) << GetLastErrorText();
}

TEST(ReceivedDigest, HexTextGoesBothWays) {
  const MessageDigest digest = DigestOfDownloadedText(kMessage);
  MessageDigest read{};
  ASSERT_TRUE(DigestFromHex(DigestToHex(digest), read));
  EXPECT_EQ(read, digest);
  std::string upper = DigestToHex(digest);
  // The cast keeps the argument in the range toupper accepts; a negative char would be undefined
  // behaviour.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(DigestFromHex(upper, read));
  EXPECT_EQ(read, digest);

  // Only 32 hex digits are a digest. 31 and 33 characters miss the length by one; the last two
  // have the right length but a wrong character in the last pair. The space matters because number
  // parsers such as strtoul skip leading blanks and would read " a" as 10.
  for (const std::string& bad : {std::string(), std::string(31, 'a'), std::string(33, 'a'),
                                std::string(31, 'a') + "g", std::string(30, 'a') + " a"}) {
    // It starts as a real digest so that a partial result shows: in the last two texts 15 good
    // pairs come before the bad one, and a decoder that writes as it goes would have changed those
    // bytes.
    MessageDigest untouched = digest;
    EXPECT_FALSE(DigestFromHex(bad, untouched)) << bad;
    EXPECT_EQ(untouched, digest) << bad;
  }
}

// The header digest of a downloaded copy equals that of the header block a server gives
// alone: without the program's top lines, whatever the line ends and folding; a field that
// differs, or one of the program's names further down, makes another. A block without a
// Message-ID has none: two reports of one mailer can share every field.
struct HeaderDigestCase {
  // Also used as the name of the test by the generator at the end of the table, so it must be
  // unique and without spaces or punctuation.
  const char* name;
  std::string text;
  // None means that HeaderBlockDigest returns false; Same and Other both mean it returns true, and
  // say how the result compares with the server's.
  enum { Same, Other, None } digest;
};

void PrintTo(const HeaderDigestCase& c, std::ostream* out) { *out << c.name; }

class HeaderDigestCases : public ::testing::TestWithParam<HeaderDigestCase> {};

TEST_P(HeaderDigestCases, IsTheServersHeaderBlocksWhateverCopyItIsReadFrom) {
  CMimeHeader server;
  // X-Vek-Msg-ID comes after From: here, so it is the sender's and belongs to the digest; a copy
  // must have it too in order to match.
  server.Parse("From: a@example.org\r\nSubject: Hello there\r\nX-Vek-Msg-ID: mine\r\n"
               "Message-ID: <1@example.org>\r\n\r\n");
  MessageDigest servers{};
  ASSERT_TRUE(HeaderBlockDigest(server, servers));
  CMimeHeader copy;
  copy.Parse(GetParam().text);
  MessageDigest copys{};
  const bool has = HeaderBlockDigest(copy, copys);
  EXPECT_EQ(has, GetParam().digest != HeaderDigestCase::None);
  // The None rows end here, since copys holds no digest to compare.
  if (!has) return;
  EXPECT_EQ(copys == servers, GetParam().digest == HeaderDigestCase::Same);
  // Some rows are a header block and nothing else, so both digests are taken from the same message
  // text and must still differ: one kind can then never pass for the other.
  EXPECT_NE(copys, DigestOfDownloadedText(GetParam().text));
}

// In Downloaded the three top lines go, X-Vek-Msg-ID: 7 among them, while the later X-Vek-Msg-ID:
// mine stays, as in the server's block. In LineFeedsAndFolding, Hello and the folded line after it
// must read as Hello there, and the lower-case field names must not matter. TheSendersFieldLeftOut
// shows that the lower field really counts. A Message-ID of blanks alone is treated like a missing
// one.
INSTANTIATE_TEST_SUITE_P(
    Copies, HeaderDigestCases,
    ::testing::Values(
        HeaderDigestCase{"Downloaded",
                         "X-Vek-Answer-By: {11111111-2222-3333-4444-555555555555}\r\nX-Vek-Msg-ID: 7\r\n"
                         "X-Vek-Pop3MessageNumber: 3\r\nFrom: a@example.org\r\nSubject: Hello there\r\n"
                         "X-Vek-Msg-ID: mine\r\nMessage-ID: <1@example.org>\r\n\r\nBody.\r\n",
                         HeaderDigestCase::Same},
        HeaderDigestCase{"LineFeedsAndFolding",
                         "X-Vek-Msg-ID: (from another mailbox) 7\nfrom: a@example.org\nSubject: Hello\n there\n"
                         "X-Vek-Msg-ID: mine\nmessage-id:\n <1@example.org>\n\nBody.\n",
                         HeaderDigestCase::Same},
        HeaderDigestCase{"AnotherSubject",
                         "From: a@example.org\r\nSubject: Hello\r\nX-Vek-Msg-ID: mine\r\n"
                         "Message-ID: <1@example.org>\r\n\r\n",
                         HeaderDigestCase::Other},
        HeaderDigestCase{"TheSendersFieldLeftOut",
                         "From: a@example.org\r\nSubject: Hello there\r\nMessage-ID: <1@example.org>\r\n\r\n",
                         HeaderDigestCase::Other},
        HeaderDigestCase{"NoMessageId", "From: a@example.org\r\nSubject: Hello there\r\nX-Vek-Msg-ID: mine\r\n\r\n",
                         HeaderDigestCase::None},
        HeaderDigestCase{"AnEmptyMessageId",
                         "From: a@example.org\r\nSubject: Hello there\r\nX-Vek-Msg-ID: mine\r\nMessage-ID:  \r\n\r\n",
                         HeaderDigestCase::None}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
