// INI files: lookups without regard to case, missing versus empty, quotes and blanks, the
// 1023-byte cut, numbers, one-key rewrites checked on the raw bytes, and the cache
// noticing changes made behind its back.
#include "Platform/ProfileFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Platform/PlatformError.h"

namespace {

// Gives each test a new folder of its own and a path in it where no file exists yet. Tests put
// exact bytes there with WriteRaw or let the library create the file, and ReadRaw shows what is
// really on disk, past any parsing or cache.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a buffer that can be
    // changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-ini-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    path_ = (folder_ / "test.cfg").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void WriteRaw(const std::string& bytes) {
    // Binary mode keeps the line ends as given, and the temporary stream closes within the
    // statement, so a read that follows sees the whole text.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string ReadRaw() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::filesystem::path folder_;
  std::string path_;
};

TEST_F(ProfileFileTest, ReadsValuesTheWayTheProgramExpects) {
  WriteRaw(
      "; a comment line\r\n"
      "[Service]\r\n"
      "  Period =  45  \r\n"
      "Empty=\r\n"
      "Quoted=\"  padded  \"\r\n"
      "Single='x'\r\n"
      "HalfQuoted=\"abc\r\n"
      "Negative=-17\r\n"
      "Plus=+8\r\n"
      "Trailing=12abc\r\n"
      "Word=abc\r\n"
      "Huge=99999999999\r\n"
      "Period=99\r\n"
      "[ service ]\n"
      "Later=1\n"
      "[Other]\n"
      "Period=7");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"SERVICE", "period", "45"},         // case folded, blanks trimmed, first key wins
      {"Service", "Empty", ""},            // present but empty
      {"Service", "Missing", std::nullopt},
      {"Service", "Quoted", "  padded  "},  // one pair of quotes removed, inner blanks kept
      {"Service", "Single", "x"},
      {"Service", "HalfQuoted", "\"abc"},
      {"service", "Later", std::nullopt},  // a repeated section is not searched
      {"Other", "Period", "7"},             // last line without a line end
      {"Nowhere", "Period", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(Platform::ReadProfileValue(path_, c.section, c.key), c.value);
    // The whole section, read at once, answers as the key-by-key read does.
    std::string folded = c.key;
    // The section map holds its keys in lower case, so "Period" has to be looked up as "period".
    // The cast is needed because tolower is undefined for negative char values.
    for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto section = Platform::ReadProfileSection(path_, c.section);
    const auto found = section.find(folded);
    // A key absent from the map must match nullopt, while a key with an empty value must still be
    // found.
    EXPECT_EQ(found == section.end() ? std::nullopt : std::optional<std::string>(found->second), c.value);
  }
  EXPECT_EQ(Platform::ReadProfileSection(path_, "Other").size(), 1u);
  EXPECT_EQ(Platform::ReadProfileSection(path_, "Service").count("later"), 0u);

  EXPECT_EQ(Platform::GetProfileString(path_, "Service", "Empty", "fallback"), "");
  EXPECT_EQ(Platform::GetProfileString(path_, "Service", "Missing", "fallback"), "fallback");
  // An empty value counts as missing for numbers and gives the default 60, although
  // GetProfileString above returns it as an empty string.
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Empty", 60), 60);
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Missing", 60), 60);
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Negative", 0), -17);
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Plus", 0), 8);
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Trailing", 0), 12);
  // A value with no leading digits is 0, not the default 5: the default is for missing or empty
  // values. "12abc" stops at the first letter and gives 12.
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Word", 5), 0);
  // Numbers out of range stop at the nearest 32-bit limit instead of wrapping round.
  EXPECT_EQ(Platform::GetProfileInt(path_, "Service", "Huge", 0), INT32_MAX);
  EXPECT_EQ(Platform::ParseProfileNumber("-2147483648"), INT32_MIN);
  EXPECT_EQ(Platform::ParseProfileNumber("-99999999999"), INT32_MIN);
}

TEST_F(ProfileFileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Platform::ReadProfileValue(path_, "A", "B"), std::nullopt);
  EXPECT_TRUE(Platform::ReadProfileSection(path_, "A").empty());
  // Also holds after the section read, whose empty map alone cannot tell a missing file from a
  // missing section.
  EXPECT_EQ(Platform::GetLastPlatformError(), Platform::kErrorFileNotFound);
  EXPECT_EQ(Platform::GetProfileString(path_, "A", "B", "d"), "d");
  EXPECT_EQ(Platform::GetProfileInt(path_, "A", "B", -5), -5);
}

TEST_F(ProfileFileTest, LongValuesAreCutAt1023Bytes) {
  const std::string value(2000, 'v');
  // The write stores all 2000 bytes; the cut is made on reading. That is why the read with a limit
  // of 4000 gets the whole value back, and why a long default is cut to 1023 bytes as well.
  ASSERT_TRUE(Platform::WriteProfileString(path_, "S", "Long", value));
  EXPECT_EQ(Platform::ReadProfileValue(path_, "S", "Long"), value.substr(0, 1023));
  EXPECT_EQ(Platform::GetProfileString(path_, "S", "Missing", value), value.substr(0, 1023));
  EXPECT_EQ(Platform::ReadProfileValue(path_, "S", "Long", 4000), value);
  EXPECT_EQ(Platform::ReadProfileSection(path_, "S")["long"], value.substr(0, 1023));
}

TEST_F(ProfileFileTest, WritesCreateTheFileAndSectionAndChangeOnlyTheirKey) {
  ASSERT_TRUE(Platform::WriteProfileString(path_, "Service", "Period", "60"));
  EXPECT_EQ(ReadRaw(), "[Service]\r\nPeriod=60\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits. A newly created file is readable and writable by its owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A file edited by hand keeps its own line ends, comments and spelling.
  WriteRaw("; kept\n[Service]\nperiod = 1\nOther=x\n\n[Layout]\nLeft=3");
  // The key line is replaced whole, so "period = 1" becomes "Period=2" in the caller's spelling,
  // while the section header keeps the file's own.
  ASSERT_TRUE(Platform::WriteProfileString(path_, "SERVICE", "Period", "2"));
  ASSERT_TRUE(Platform::WriteProfileString(path_, "service", "New", "n"));
  ASSERT_TRUE(Platform::WriteProfileString(path_, "Layout", "Top", "4"));
  ASSERT_TRUE(Platform::WriteProfileString(path_, "Fresh", "Key", "v"));
  // New goes after the last key of its section, before the blank line. Left=3 had no line end and
  // gets one before Top is added. New lines end in a bare line feed, as the rest of this file
  // does, not in the CR LF of a file made from nothing.
  EXPECT_EQ(ReadRaw(),
            "; kept\n[Service]\nPeriod=2\nOther=x\nNew=n\n\n[Layout]\nLeft=3\nTop=4\n[Fresh]\nKey=v\n");
  EXPECT_EQ(Platform::GetProfileInt(path_, "service", "PERIOD", 0), 2);
}

TEST_F(ProfileFileTest, ValuesWithOuterBlanksOrQuotesReadBackUnchanged) {
  // Reading trims outer blanks and removes one pair of quotes, so a bare K= lead would come back
  // without its blank, and a quoted text would lose its own quotes. The writer has to guard such
  // values, including a lone quote and a pair that does not match.
  const std::string values[] = {" lead", "trail ", "\"quoted\"", "'", "\"", "a\"", "'x\"", "\tTab", "", "mid dle"};
  for (const std::string& value : values) {
    SCOPED_TRACE("[" + value + "]");
    ASSERT_TRUE(Platform::WriteProfileString(path_, "S", "K", value));
    EXPECT_EQ(Platform::ReadProfileValue(path_, "S", "K"), value);
  }
}

TEST_F(ProfileFileTest, WritesThatWouldBreakOtherLinesAreRefused) {
  ASSERT_TRUE(Platform::WriteProfileString(path_, "S", "K", "v"));
  const std::string before = ReadRaw();
  // A line feed would start a line of its own, an equals sign would end the key early, a bracket
  // would end the section name, and a blank key would be trimmed to nothing. Each is turned down
  // before the file is touched.
  EXPECT_FALSE(Platform::WriteProfileString(path_, "S", "K", "two\nlines"));
  EXPECT_EQ(Platform::GetLastPlatformError(), Platform::kErrorInvalidParameter);
  EXPECT_FALSE(Platform::WriteProfileString(path_, "S", "a=b", "v"));
  EXPECT_FALSE(Platform::WriteProfileString(path_, "S]", "K", "v"));
  EXPECT_FALSE(Platform::WriteProfileString(path_, "S", " ", "v"));
  EXPECT_EQ(ReadRaw(), before);
}

TEST_F(ProfileFileTest, ReadsSeeChangesMadeBehindTheCache) {
  WriteRaw("[S]\r\nK=1\r\n");
  EXPECT_EQ(Platform::GetProfileInt(path_, "S", "K", 0), 1);
  // Same size, rewritten in place: the change time moves even if the clock tick does not.
  WriteRaw("[S]\r\nK=2\r\n");
  EXPECT_EQ(Platform::GetProfileInt(path_, "S", "K", 0), 2);
  std::filesystem::remove(path_);
  // A removed file must give the default 9, not the 2 that was read before.
  EXPECT_EQ(Platform::GetProfileInt(path_, "S", "K", 9), 9);
  WriteRaw("[S]\r\nK=3\r\n");
  EXPECT_EQ(Platform::GetProfileInt(path_, "S", "K", 0), 3);
}

// Text files are rewritten in place with their old modification time kept (it holds the
// creation time): such a file has still just changed, and a rewrite of the same size in
// the same tick of a coarse clock must not be taken for the file read before.
TEST_F(ProfileFileTest, RewritesThatKeepAnOldModificationTimeAreSeen) {
  // Leaves the access time alone and sets the modification time to the same old value each round.
  // Setting it still moves the change time, which the system keeps itself.
  const timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  for (int value = 1; value <= 20; ++value) {
    // The remainder keeps the value at one digit, so the size never differs, and neighbouring
    // rounds always differ: 9, then 0, then 1.
    WriteRaw("[S]\r\nK=" + std::to_string(value % 10) + "\r\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), old, 0), 0);
    EXPECT_EQ(Platform::GetProfileInt(path_, "S", "K", -1), value % 10);
  }
}

// Each write changes one key in a file that all threads share, so two writes that overlapped
// without a lock could drop a key. The key numbers t * 100 + i run from 0 to 349 without a clash,
// since i stays below 50.
TEST_F(ProfileFileTest, ThreadsWritingDifferentKeysLoseNone) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Platform::WriteProfileString(path_, "S", "K" + std::to_string(t * 100 + i),
                                                 std::to_string(i)));
    });
  }
  // All writers must be done before the 200 keys are read back and the folder is searched for
  // leftovers.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(Platform::GetProfileInt(path_, "S", "K" + std::to_string(t * 100 + i), -1), i);
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename(), "test.cfg") << "no temporary file is left behind";
}

}  // namespace
