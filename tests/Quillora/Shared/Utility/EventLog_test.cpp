#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/EventLogSwitchesHold.h"

#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/JobNumbers.h"
#include "Quillora/Shared/Utility/LogReader.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/LogLineHook.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/Shared/Utility/Utf8Check.h"

namespace {

namespace fs = std::filesystem;

// The golden lines are in UTC, whatever the machine's zone.
const bool g_environment = [] {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return true;
}();

std::time_t FixedClock() { return 1700000000; }  // Tue Nov 14 22:13:20 2023 UTC

std::string ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_environment);
    path = GetEventLogPath();
    fs::remove(path);
    WriteIntSetting(1, "Service", "EnableLogging");
    WriteIntSetting(0, "Service", "LogErrorsOnly");
    WriteIntSetting(2, "Execution", "DebugMode");
    SetEventLogClock(FixedClock);
  }
  void TearDown() override { SetEventLogClock(nullptr); }
  std::string path;
};

TEST_F(EventLogTest, GoldenLines) {
  struct Case {
    int level;
    const char* message;
    const char* job;
    const char* line;
  };
  const Case cases[] = {
      {LOG_WARNING, "Careful", "", "Tue Nov 14 22:13:20 2023  [WARNING]     Careful\n"},
      {LOG_ERROR, "Broken", "", "Tue Nov 14 22:13:20 2023  [ERROR]       Broken\n"},
      {LOG_FATAL, "Down", "", "Tue Nov 14 22:13:20 2023  [FATAL]       Down\n"},
      {LOG_INFO, "Two\r\nlines\n", "", "Tue Nov 14 22:13:20 2023  [INFO]        Twolines\n"},
      {LOG_DEBUG, "Sent", "7", "Tue Nov 14 22:13:20 2023  [DEBUG]       (7) Sent\n"},
      {LOG_DEBUGLVL2, "Deep", "12", "Tue Nov 14 22:13:20 2023  [DEBUGLVL2]   (12) Deep\n"},
      {9, "Odd", "", "Tue Nov 14 22:13:20 2023                Odd\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatEventLogLine(c.level, c.message, FixedClock(), c.job), c.line);
  // A day of the month below 10 keeps ctime's padding.
  EXPECT_EQ(FormatEventLogLine(LOG_INFO, "x", 0, "").substr(0, 26), "Thu Jan  1 00:00:00 1970  ");
}

// A message may carry any bytes: a received header that is not encoded, a value cut in
// the middle of a character. Each well-formed UTF-8 character is kept as it is and every
// other byte is read as the Windows-1252 character of that number (U+FFFD where that
// charset has none), so log.txt holds valid UTF-8 only.
TEST_F(EventLogTest, EveryLineIsValidUtf8AndKeepsEveryValidCharacter) {
  const std::string prefix = "Tue Nov 14 22:13:20 2023  [DEBUG]       ";
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string message;
    std::string written;
  };
  const std::string valid = "a \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF";
  const Case cases[] = {
      {"characters of one to four bytes, U+FFFF and U+10FFFF", valid, valid},
      {"a Latin-1 subject", "Subject: caf\xE9", "Subject: caf\xC3\xA9"},
      {"a lone continuation byte", "a\x80" "b", "a\xE2\x82\xAC" "b"},
      {"a character cut at the end", "caf\xC3", "caf\xC3\x83"},
      {"a character cut before ASCII", "\xE2\x82" "x", "\xC3\xA2\xE2\x80\x9A" "x"},
      {"overlong forms of '/'", "\xC0\xAF \xE0\x80\xAF", "\xC3\x80\xC2\xAF \xC3\xA0\xE2\x82\xAC\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"a code point past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4" + replacement + "\xE2\x82\xAC\xE2\x82\xAC"},
      {"0xFF and 0xFE", "\xFF\xFE", "\xC3\xBF\xC3\xBE"},
      {"the bytes Windows-1252 leaves unassigned", "\x81\x8D\x8F\x90\x9D",
       replacement + replacement + replacement + replacement + replacement},
      {"line breaks between the bytes of a character", "caf\xC3\r\n\xA9", "caf\xC3\x83\xC2\xA9"},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteEventLog(LOG_DEBUG, c.message);
    expected += prefix + c.written + "\r\n";
    ASSERT_EQ(ReadRaw(path), expected);
  }
  EXPECT_TRUE(utf8_check::IsValidUtf8(ReadRaw(path)));

  // Every byte that begins no character, against the C library's Windows-1252.
  iconv_t windows1252 = ::iconv_open("UTF-8", "WINDOWS-1252");
  ASSERT_NE(windows1252, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    ::iconv(windows1252, nullptr, nullptr, nullptr, nullptr);
    const bool assigned = ::iconv(windows1252, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1);
    const std::string character = assigned ? std::string(out, static_cast<size_t>(outAt - out)) : replacement;
    EXPECT_EQ(FormatEventLogLine(LOG_INFO, std::string(1, in[0]) + "!", FixedClock(), ""),
              "Tue Nov 14 22:13:20 2023  [INFO]        " + character + "!\n")
        << "byte " << byte;
  }
  ::iconv_close(windows1252);
}

TEST_F(EventLogTest, EntriesOnDiskEndWithCrLfAndCarryTheThreadsJobNumber) {
  WriteEventLog(LOG_INFO, "Started %s with %i%%", "pass", 100);
  std::string job;  // 1 in a fresh process; whatever was released last when tests share one
  std::thread([&job] {
    GetThreadJobNumbers().AssignJobNumber();
    GetThreadJobNumbers().GetJobNumber(job);
    WriteEventLog(LOG_ERROR, std::string("Server said: 550 %s %n"));  // stored as it is
    GetThreadJobNumbers().ReleaseJobNumber();
  }).join();
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(ReadRaw(path),
            "Tue Nov 14 22:13:20 2023  [INFO]        Started pass with 100%\r\n"
            "Tue Nov 14 22:13:20 2023  [ERROR]       (" + job + ") Server said: 550 %s %n\r\n");
}

TEST_F(EventLogTest, SettingsDecideWhatIsWritten) {
  struct Case {
    int enable, errorsOnly, debugMode;
    const char* written;  // per level 0..5: 'y' or '-'
  };
  const Case cases[] = {
      {0, 0, 2, "------"},  // not even FATAL
      {1, 0, 0, "yyyy--"},
      {1, 0, 1, "yyyyy-"},
      {1, 0, 2, "yyyyyy"},
      {1, 1, 0, "-yy---"},
      {1, 1, 1, "-yy-y-"},  // errors only still keeps debug lines
      {1, 1, 2, "-yy-yy"},
  };
  for (const Case& c : cases) {
    WriteIntSetting(c.enable, "Service", "EnableLogging");
    WriteIntSetting(c.errorsOnly, "Service", "LogErrorsOnly");
    WriteIntSetting(c.debugMode, "Execution", "DebugMode");
    for (int level = 0; level <= 5; ++level) {
      fs::remove(path);
      WriteEventLog(level, "entry %i", level);
      EXPECT_EQ(fs::exists(path), c.written[level] == 'y')
          << "enable " << c.enable << " errorsOnly " << c.errorsOnly << " debug " << c.debugMode
          << " level " << level;
    }
  }
}

// The switches are kept between entries while the settings file stays as it was; a file
// that appears, changes or goes is followed at the very next entry.
// A change this process writes decides the very next entry; one made behind its back (a
// removal, a rewrite in place by another program) decides the entries soon after, without
// a write of ours to announce it.
TEST_F(EventLogTest, SettingsFileThatAppearsChangesOrGoesDecidesTheNextEntries) {
  const std::string settings = GetSettingsFilePath();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool ours;          // written through the settings functions of this process
    bool debugWritten;  // a LOG_DEBUGLVL2 entry after the change
  };
  const Step steps[] = {
      {"no settings file: defaults, debugging off", [&] { fs::remove(settings); }, false, false},
      {"still none", [] {}, true, false},
      {"file appears with DebugMode 2", [] { WriteIntSetting(2, "Execution", "DebugMode"); }, true, true},
      {"DebugMode 1", [] { WriteIntSetting(1, "Execution", "DebugMode"); }, true, false},
      {"rewritten in place, same size", [&] { WriteRaw(settings, "[Execution]\nDebugMode=2\n"); }, false, true},
      {"logging switched off", [] { WriteIntSetting(0, "Service", "EnableLogging"); }, true, false},
      {"debugging on again, logging still off", [] { WriteIntSetting(2, "Execution", "DebugMode"); }, true, false},
      {"file goes again", [&] { fs::remove(settings); }, false, false},
      {"file comes back from elsewhere", [&] { WriteRaw(settings, "[Execution]\nDebugMode=2\n"); }, false, true},
  };
  auto deepEntryWritten = [&] {
    fs::remove(path);
    WriteEventLog(LOG_DEBUGLVL2, "deep");
    return fs::exists(path);
  };
  for (const Step& step : steps) {
    step.change();
    if (!step.ours) {
      // Seen within a moment; the limit only stops a test that would never see it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (deepEntryWritten() != step.debugWritten && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    }
    for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(deepEntryWritten(), step.debugWritten) << step.what;
  }
}

// Switches read from a file that has been quiet for a while are trusted for a moment without
// looking at it; a change written meanwhile by any thread of this process still decides the
// very next entry.
TEST_F(EventLogTest, AChangeWrittenHereEndsTrustedSwitchesAtOnce) {
  WriteIntSetting(2, "Execution", "DebugMode");
  const std::string settings = GetSettingsFilePath();
  // Until the file is older than the coarse file times can tell apart (a file changed within
  // the last two seconds is read afresh for every entry, trusted never).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto quiet = [&] {
    struct stat info{};
    if (::stat(settings.c_str(), &info) != 0) return false;
    const std::time_t last = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
    return last + 3 < std::time(nullptr);
  };
  while (!quiet() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(quiet());
  auto deepEntryWritten = [&] {
    fs::remove(path);
    WriteEventLog(LOG_DEBUGLVL2, "deep");
    return fs::exists(path);
  };
  ASSERT_TRUE(deepEntryWritten());  // read and now trusted
  std::thread([] { WriteIntSetting(0, "Execution", "DebugMode"); }).join();
  EXPECT_FALSE(deepEntryWritten());
}

// A thread that holds the switches writes by them whatever the file says meanwhile, other
// threads follow the file at once, and the holder follows it again after the hold.
TEST_F(EventLogTest, HeldSwitchesLastForTheHoldOfTheirThreadOnly) {
  WriteIntSetting(2, "Execution", "DebugMode");
  auto deepEntryWritten = [&] {
    fs::remove(path);
    WriteEventLog(LOG_DEBUGLVL2, "deep");
    return fs::exists(path);
  };
  {
    CEventLogSwitchesHold hold;
    WriteIntSetting(0, "Execution", "DebugMode");
    EXPECT_TRUE(deepEntryWritten());
    bool otherThreadWrote = true;
    std::thread([&] { otherThreadWrote = deepEntryWritten(); }).join();
    EXPECT_FALSE(otherThreadWrote);
    {
      CEventLogSwitchesHold inner;  // changes nothing, and its end ends nothing
    }
    EXPECT_TRUE(deepEntryWritten());
  }
  EXPECT_FALSE(deepEntryWritten());
}

TEST_F(EventLogTest, TrimKeepsWholeLinesFromTheEnd) {
  // 30 lines of 100 bytes: 3000 bytes, a line feed at every 100th byte.
  std::string lines;
  for (int i = 0; i < 30; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.append(98 - line.size(), 'x');
    lines += line + "\r\n";
  }
  ASSERT_EQ(lines.size(), 3000u);
  struct Case {
    std::string content;
    int32_t max;
    std::string kept;
  };
  std::string noFeedTail = lines.substr(0, 1500) + std::string(1500, 'y');
  const Case cases[] = {
      {lines, 2000, lines.substr(2100)},        // from byte 2000, past its line feed at 2099
      {lines.substr(0, 2000), 2000, lines.substr(0, 2000)},  // not longer: untouched
      {noFeedTail, 2000, ""},                   // no line feed in the tail: empty
      {lines, 0, ""},
      {lines, 5999, lines},
      {"abcd", 3, "d"},                         // the cut is at the last byte: kept from there
      {std::string(15, 'a') + "\nbcd\n", 10, "bcd\n"},  // the line feed at the cut itself counts
  };
  for (const Case& c : cases) {
    WriteRaw(path, c.content);
    TrimEventLog(c.max);
    EXPECT_EQ(ReadRaw(path), c.kept) << c.max;
    EXPECT_FALSE(fs::exists(path + ".copy"));
  }
  fs::remove(path);
  TrimEventLog(10);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(EventLogTest, EightThreadsWritingTenThousandLinesEachKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 10000;
  WriteIntSetting(0, "Execution", "DebugMode");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      GetThreadJobNumbers().AssignJobNumber();
      for (int i = 0; i < kLines; ++i) WriteEventLog(LOG_INFO, "thread %d line %d end", t, i);
      WriteEventLog(LOG_DEBUG, "filtered out");
      GetThreadJobNumbers().ReleaseJobNumber();
    });
  }
  for (std::thread& thread : threads) thread.join();

  CLogReader reader;
  ASSERT_TRUE(reader.Read(path, true));
  ASSERT_EQ(reader.GetCount(), static_cast<size_t>(kThreads * kLines));
  std::set<std::pair<int, int>> seen;
  std::vector<int> nextPerThread(kThreads, 0);
  for (size_t i = 0; i < reader.GetCount(); ++i) {
    std::string time, message;
    int level = -1;
    ASSERT_TRUE(reader.GetEntry(i, time, message, level));
    int job = 0, t = -1, n = -1;
    char end[4] = "";
    ASSERT_EQ(std::sscanf(message.c_str(), "(%d) thread %d line %d %3s", &job, &t, &n, end), 4) << message;
    ASSERT_STREQ(end, "end");
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(n, nextPerThread[t]++) << "lines of one thread stay in order";
    seen.emplace(t, n);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  const std::string raw = ReadRaw(path);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), kThreads * kLines);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\r'), kThreads * kLines);
}

// The engine trims at the start of a pass while sender threads go on logging: no line may
// be cut or appended to a file that the trim is replacing.
TEST_F(EventLogTest, TrimmingWhileOthersWriteKeepsEveryLineWhole) {
  constexpr int kWriters = 4;
  constexpr int kLines = 2000;
  std::atomic<int> writersLeft{kWriters};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([t, &writersLeft] {
      for (int i = 0; i < kLines; ++i) WriteEventLog(LOG_INFO, "writer %d line %d end", t, i);
      --writersLeft;
    });
  }
  int trims = 0;
  while (writersLeft.load() > 0 || trims == 0) {
    TrimEventLog(4096);
    ++trims;
  }
  for (std::thread& thread : threads) thread.join();
  WriteEventLog(LOG_INFO, "writer 9 line 0 end");  // the last entry lands after every trim

  const std::string raw = ReadRaw(path);
  ASSERT_FALSE(raw.empty());
  EXPECT_FALSE(fs::exists(path + ".copy"));
  std::istringstream lines(raw);
  std::string line;
  std::vector<int> lastPerWriter(10, -1);
  while (std::getline(lines, line)) {
    ASSERT_TRUE(!line.empty() && line.back() == '\r') << line;
    int t = -1, n = -1;
    char end[4] = "";
    ASSERT_EQ(std::sscanf(line.c_str() + 40, "writer %d line %d %3s", &t, &n, end), 3) << line;
    ASSERT_STREQ(end, "end") << line;
    ASSERT_EQ(line.substr(0, 40), FormatEventLogLine(LOG_INFO, "", FixedClock(), "").substr(0, 40));
    // Trimming drops only a head of the file, so what is left of each writer is a run of
    // consecutive lines: a gap is a line appended to a file that a trim then replaced.
    if (lastPerWriter[t] >= 0) {
      ASSERT_EQ(n, lastPerWriter[t] + 1) << "writer " << t;
    }
    lastPerWriter[t] = n;
  }
  EXPECT_EQ(lastPerWriter[9], 0);
  EXPECT_EQ(raw.back(), '\n');
}

// A disk that fills up in the middle of a line: the partial line must not stay behind to
// run into the next entry. (The file-size limit stands in for the full disk.)
TEST_F(EventLogTest, AnEntryThatDoesNotFitLeavesNoPartOfItBehind) {
  WriteEventLog(LOG_INFO, "first");
  const uintmax_t size = fs::file_size(path);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = size + 20;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteEventLog(LOG_INFO, "this entry is longer than the room that is left");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  WriteEventLog(LOG_INFO, "third");
  EXPECT_EQ(ReadRaw(path),
            "Tue Nov 14 22:13:20 2023  [INFO]        first\r\n"
            "Tue Nov 14 22:13:20 2023  [INFO]        third\r\n");
}

TEST_F(EventLogTest, EachWrittenLineReachesTheApplicationHook) {
  Shell::SetLogLineReceiver([] {});
  WriteEventLog(LOG_WARNING, "Watch %s", "out");
  WriteEventLog(LOG_DEBUGLVL2 + 1, "odd level");
  WriteIntSetting(1, "Service", "LogErrorsOnly");
  WriteEventLog(LOG_INFO, "filtered");
  EXPECT_EQ(Shell::TakeQueuedLogLines(),
            (std::vector<std::string>{"Tue Nov 14 22:13:20 2023  [WARNING]     Watch out\n",
                                      "Tue Nov 14 22:13:20 2023                odd level\n"}));
  Shell::SetLogLineReceiver({});
}

inline constexpr uint32_t IDS_TEST_LOG_FORMAT = 4200001;
inline constexpr Platform::StringTableEntry kLogTestStrings[] = {
    {IDS_TEST_LOG_FORMAT, "IDS_TEST_LOG_FORMAT", "Received %i messages from %s.\n"},
};
inline const Platform::StringTableRegistration kLogTestStringsRegistered{kLogTestStrings};

TEST_F(EventLogTest, ResourceFormatsSaveAsAndSize) {
  WriteEventLogFromResource(LOG_INFO, IDS_TEST_LOG_FORMAT, 3, "pop.example.org");
  const std::string expected = "Tue Nov 14 22:13:20 2023  [INFO]        Received 3 messages from pop.example.org.\r\n";
  EXPECT_EQ(ReadRaw(path), expected);
  EXPECT_EQ(GetEventLogSize(), expected.size());

  const std::string copy = fs::path(path).parent_path() / "saved.txt";
  WriteRaw(copy, "old content that is longer than the log itself, to be replaced entirely ...............");
  SaveEventLogAs(copy);
  EXPECT_EQ(ReadRaw(copy), expected);
  try {
    SaveEventLogAs((fs::path(path).parent_path() / "missing" / "saved.txt").string());
    ADD_FAILURE() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage(), "Error saving the log file");
    EXPECT_NE(e.GetCode(), 0u);  // the platform error of the failed copy
  }
  // Saving the log onto itself (or a link to it) is refused and the log stays whole.
  const std::string link = fs::path(path).parent_path() / "log-link.txt";
  fs::remove(link);
  fs::create_symlink(path, link);
  for (const std::string& self : {path, link}) {
    try {
      SaveEventLogAs(self);
      ADD_FAILURE() << "no exception for " << self;
    } catch (const CVekException& e) {
      EXPECT_EQ(e.GetMessage(), "Error saving the log file");
      EXPECT_EQ(e.GetCode(), 32u);
    }
    EXPECT_EQ(ReadRaw(path), expected);
  }
  fs::remove(link);
  fs::remove(path);
  EXPECT_EQ(GetEventLogSize(), 0u);
}

}  // namespace
