/*
 * Checks how event log lines are split into time, level and message, first on single strings and
 * then through a reader that loads a file and parses an entry when asked for it. Lines that don't
 * parse are still kept and returned whole.
 */
#include "Quillora/Shared/Utility/LogReader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/EventLog.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

TEST(LogReader, ParseEventLogLine) {
  struct Case {
    const char* line;
    bool parses;
    const char* time;
    int level;
    const char* message;
  };
  // The time is what stands before the bracket and the message what follows it, both trimmed;
  // either may be empty, as in "[FATAL]".
  const Case cases[] = {
      {"Tue Nov 14 22:13:20 2023  [WARNING]     Careful  ", true, "Tue Nov 14 22:13:20 2023", 0, "Careful"},
      {"Tue Nov 14 22:13:20 2023  [DEBUGLVL2]   (3) Deep", true, "Tue Nov 14 22:13:20 2023", 5, "(3) Deep"},
      {"[FATAL]", true, "", 2, ""},
      {"Tue  [NOTICE]  x", false, "", -1, ""},
      {"Tue  [info]  x", false, "", -1, ""},  // tags compare exactly
      {"no bracket", false, "", -1, ""},
      {"Tue  [INFO", false, "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string time, message;
    int level = -1;
    EXPECT_EQ(ParseEventLogLine(c.line, &time, &level, &message), c.parses);
    // Outputs are compared just for lines that parse; the values in the other rows are fillers.
    if (c.parses) {
      EXPECT_EQ(time, c.time);
      EXPECT_EQ(level, c.level);
      EXPECT_EQ(message, c.message);
    }
  }
  // Without a level asked for, the bracketed word is not checked.
  std::string message;
  EXPECT_TRUE(ParseEventLogLine("t [NOTICE] body", nullptr, nullptr, &message));
  EXPECT_EQ(message, "body");
}

TEST(LogReader, ReadsLinesAndGivesUnparsableOnesWhole) {
  // In the test's own folder: test programs of other build trees may run at the same time.
  const std::string path = test_home::Root() / "logreader-test.txt";
  // Binary mode keeps the CR LF pairs as written on every platform. The temporary stream closes
  // the file at the end of this statement, before the read below opens it.
  std::ofstream(path, std::ios::binary)
      << "Tue Nov 14 22:13:20 2023  [ERROR]       Broken\r\n"
      << "free text [NOTICE] here\r\n"
      << "lone\rcarriage return\r\n"
      << "last line without end";
  struct Counter : CLogReader::IEventHandler {
    void OnLineRead() override { ++calls; }
    int calls = 0;
  } counter;
  CLogReader reader;
  // Read must replace what the reader already holds, so this line may not appear in the result.
  reader.AddLine("dropped by the read");
  ASSERT_TRUE(reader.Read(path, true, &counter));
  // One call per line, including the last one, which has no line end; the lone CR splits nothing.
  EXPECT_EQ(counter.calls, 4);
  EXPECT_EQ(reader.GetLines(), (std::vector<std::string>{"Tue Nov 14 22:13:20 2023  [ERROR]       Broken",
                                                         "free text [NOTICE] here", "lone\rcarriage return",
                                                         "last line without end"}));
  std::string time, message;
  int level = -1;
  ASSERT_TRUE(reader.GetEntry(0, time, message, level));
  EXPECT_EQ(level, LOG_ERROR);
  EXPECT_EQ(message, "Broken");
  // time still holds the first entry's value here, so the empty time expected next shows that
  // GetEntry resets it. The level falls back to LOG_INFO.
  ASSERT_TRUE(reader.GetEntry(1, time, message, level));
  EXPECT_EQ(time, "");
  EXPECT_EQ(message, "free text [NOTICE] here");
  EXPECT_EQ(level, LOG_INFO);
  // Indexes start at 0, so 4 is one past the last of the four lines.
  EXPECT_FALSE(reader.GetEntry(4, time, message, level));
  std::remove(path.c_str());
  // A failed read also drops the earlier lines, so the count is 0 and not 4.
  EXPECT_FALSE(reader.Read(path, false));
  EXPECT_EQ(reader.GetCount(), 0u);
}

}  // namespace
