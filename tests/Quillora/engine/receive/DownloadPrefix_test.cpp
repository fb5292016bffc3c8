// The download prefix read back: the number is a plain decimal number in int range or 0,
// whatever else a stored file's second line holds; the UID comes from the first line when
// that is the UID line, else from the first UID field anywhere in the header block.
#include "Quillora/engine/receive/DownloadPrefix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(DownloadPrefixTest, TheNumberIsAPlainDecimalNumberOrZero) {
  const std::pair<std::string, int> cases[] = {
      {"7", 7},     {" 12 ", 12},  {"2147483647", 2147483647}, {"-1", 0}, {"+3", 0},
      {"2147483648", 0}, {"12a", 0}, {"0x10", 0}, {"", 0}, {"1 2", 0},
  };
  for (const auto& [value, number] : cases) {
    SCOPED_TRACE(value);
    for (const std::string& before : {std::string(), std::string("Content-Type: text/plain\r\n")}) {
      std::string uid;
      int parsed = -5;
      ASSERT_TRUE(ParseDownloadPrefix(before + "X-Vek-Msg-ID: abc\r\nX-Vek-Pop3MessageNumber:" + value + "\r\n\r\n",
                                      uid, parsed));
      EXPECT_EQ(uid, "abc");
      EXPECT_EQ(parsed, number);
    }
  }
  const std::string formatted = FormatDownloadPrefix("u-1", 42);
  std::string uid;
  int number = 0;
  ASSERT_TRUE(ParseDownloadPrefix(formatted, uid, number));
  EXPECT_EQ(uid, "u-1");
  EXPECT_EQ(number, 42);
}

// Where the UID is read: the first line, then the first UID field of the header block;
// never the body, never a field that the first line's UID stands before.
TEST(DownloadPrefixTest, TheUidIsTheFirstLineElseTheFirstFieldOfTheHeaderBlock) {
  const struct {
    const char* text;
    const char* uid;  // "" when none is read
    int number;
  } cases[] = {
      {"X-Vek-Msg-ID: first\r\nX-Vek-Pop3MessageNumber: 1\r\nX-Vek-Msg-ID: forged\r\n"
       "X-Vek-Pop3MessageNumber: 2\r\n\r\n", "first", 1},
      {"Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\nX-Vek-Msg-ID: 0001abc\r\n"
       "X-Vek-Pop3MessageNumber: 3\r\nX-Vek-Msg-ID: forged\r\n\r\nbody\r\n", "0001abc", 3},
      {"Subject: x\nx-vek-msg-id:   spaced  \nx-vek-pop3messagenumber: 9\n\n", "spaced", 9},
      {"Subject: x\r\nX-Vek-Msg-ID: no-number\r\n\r\n", "no-number", 0},
      {"Subject: x\r\nX-Vek-Msg-ID:\r\n\tfolded\r\n\r\n", "folded", 0},
      {"Subject: x\r\n\r\nX-Vek-Msg-ID: in-the-body\r\n", "", 0},
      {"Subject: x\r\nX-Vek-Msg-ID:\r\nX-Vek-Pop3MessageNumber: 4\r\n\r\n", "", 0},
      {"Subject: x\r\nX-Vek-Msg-ID: two\r\nlines\r\n\r\n", "", 0},
      {"Subject: x\r\nX-Vek-Msg-ID-Not: y\r\n\r\n", "", 0},
      {"", "", 0},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.text);
    std::string uid = "old";
    int number = -5;
    EXPECT_EQ(ParseDownloadPrefix(item.text, uid, number), *item.uid != '\0');
    EXPECT_EQ(uid, item.uid);
    EXPECT_EQ(number, item.number);
  }
}

// A marked UID read back: the UID, and the mailbox it came from when the mark names one
// (an older mark, or one whose server could not be written into the line, names none).
TEST(DownloadPrefixTest, AMarkTellsTheUidAndTheMailboxItCameFrom) {
  const struct {
    std::string uid;
    bool marked;
    const char* bare;
    const char* server;
    const char* login;
  } cases[] = {
      {std::string(kOtherMailboxMark) + "1.1700000000 server mail.example.com login reader", true, "1.1700000000",
       "mail.example.com", "reader"},
      {std::string(kOtherMailboxMark) + "u-7 server 127.0.0.1 login ann@example.com and co", true, "u-7",
       "127.0.0.1", "ann@example.com and co"},
      {std::string(kOtherMailboxMark) + "u-7 server 127.0.0.1 login ", true, "u-7", "127.0.0.1", ""},
      {std::string(kOtherMailboxMark) + "u-8", true, "u-8", "", ""},
      {std::string(kOtherMailboxMark) + "u-9 server only", true, "u-9 server only", "", ""},
      {"u-9 server 127.0.0.1 login reader", false, "", "", ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.uid);
    const std::optional<OtherMailboxMark> mark = ReadOtherMailboxMark(item.uid);
    ASSERT_EQ(mark.has_value(), item.marked);
    EXPECT_EQ(UidBeforeMark(item.uid), item.bare);
    if (!mark) continue;
    EXPECT_EQ(mark->uid, item.bare);
    EXPECT_EQ(mark->server, item.server);
    EXPECT_EQ(mark->login, item.login);
  }
  // Written and read back from a file; a server that cannot stand in the line leaves the
  // mailbox unnamed.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("mark-" + std::to_string(::getpid()) + ".eml")).string();
  const struct {
    const char* server;
    const char* login;
    const char* uid;
  } written[] = {
      {"mail.example.com", "reader", "(from another mailbox) abc server mail.example.com login reader"},
      {"", "reader", "(from another mailbox) abc"},
      {"two words", "reader", "(from another mailbox) abc"},
      {"mail.example.com", "line\nbreak", "(from another mailbox) abc"},
  };
  for (const auto& item : written) {
    SCOPED_TRACE(item.uid);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << FormatDownloadPrefix("abc", 3) << "From: a@b\n\nbody\n";
    ASSERT_TRUE(MarkFromAnotherMailbox(path, item.server, item.login));
    std::string uid;
    int number = -1;
    ASSERT_TRUE(ReadDownloadPrefix(path, uid, number));
    EXPECT_EQ(uid, item.uid);
    EXPECT_EQ(number, 0);
  }
  std::filesystem::remove(path);
}

// A file is read beyond its first bytes only as far as its header block goes.
TEST(DownloadPrefixTest, AFileIsReadToTheEndOfItsHeaderBlock) {
  const std::string received(40 * 1024, 'r');
  const std::string path =
      (std::filesystem::temp_directory_path() / ("prefix-" + std::to_string(::getpid()) + ".eml")).string();
  const struct {
    std::string text;
    const char* uid;
  } cases[] = {
      {"Content-Type: text/plain\r\nX-Long: " + received + "\r\nX-Vek-Msg-ID: late\r\n\r\nbody\r\n", "late"},
      {"Content-Type: text/plain\r\n\r\n" + received + "\r\nX-Vek-Msg-ID: body\r\n", ""},
      {"X-Vek-Msg-ID: top\r\nX-Vek-Pop3MessageNumber: 2\r\nX-Long: " + received + "\r\n\r\n", "top"},
  };
  for (const auto& item : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << item.text;
    std::string uid;
    int number = 0;
    ASSERT_TRUE(ReadDownloadPrefix(path, uid, number));
    EXPECT_EQ(uid, item.uid);
  }
  std::filesystem::remove(path);
  std::string uid;
  int number = 0;
  EXPECT_FALSE(ReadDownloadPrefix(path, uid, number));
}

}  // namespace
