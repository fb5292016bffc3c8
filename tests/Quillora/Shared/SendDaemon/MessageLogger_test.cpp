/*
 * Takes the process-wide log sink through one life cycle: none installed, one installed, replaced,
 * then removed. The recorders write into a vector and a counter that belong to the test, so calls
 * and deletions can still be checked after a recorder is gone. The steps depend on their order, as
 * each starts from the logger the step before it left installed.
 */
#include "Quillora/Shared/SendDaemon/MessageLogger.h"

#include <vector>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

using namespace SendDaemon;

struct Recording : CMessageLogger {
  Recording(std::vector<std::string>* lines, int* deletions) : lines(lines), deletions(deletions) {}
  ~Recording() override { ++*deletions; }
  void LogInfo(const std::string& text) override { lines->push_back("info " + text); }
  void LogVerbose(const std::string& text) override { lines->push_back("verbose " + text); }
  void LogError(const std::string& text) override { lines->push_back("error " + text); }
  void LogWarning(const std::string& text) override { lines->push_back("warning " + text); }
  void LogDebug(const std::string& text) override { lines->push_back("debug " + text); }
  std::vector<std::string>* lines;
  int* deletions;
};

// One test: the installed logger is process-wide.
TEST(MessageLogger, DiscardsUntilInstalledThenRoutesEachKind) {
  // With no logger installed the text is dropped and the call still returns true, so success does
  // not mean that something was written.
  EXPECT_TRUE(WriteLog(LOGKIND_INFO, "dropped"));

  std::vector<std::string> lines;
  int deletions = 0;
  auto* first = new Recording(&lines, &deletions);
  CMessageLogger::SetInstance(first);
  CMessageLogger::SetInstance(first);  // the installed one again: kept
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(CMessageLogger::GetInstance(), first);

  // Kinds 0 to 4 reach info, verbose, error, warning and debug in that order. The percent signs
  // must arrive unchanged, which shows that the text is not used as a format string.
  for (int kind = 0; kind <= 4; ++kind) EXPECT_TRUE(WriteLog(kind, "100% %s"));
  EXPECT_EQ(lines, (std::vector<std::string>{"info 100% %s", "verbose 100% %s", "error 100% %s",
                                             "warning 100% %s", "debug 100% %s"}));

  // Emptied first, so that the text compared below can only come from the refused call.
  ClearLastErrorText();
  EXPECT_FALSE(WriteLog(5, "bad kind"));
  EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("MessageLogger", 46));
  EXPECT_EQ(lines.size(), 5u);

  // Installing a different logger deletes the one before it, so the count goes from 0 to 1.
  CMessageLogger::SetInstance(new Recording(&lines, &deletions));
  EXPECT_EQ(deletions, 1);
  // The sink owns what it holds: the last logger must not outlive the counters it points at.
  CMessageLogger::SetInstance(nullptr);
  EXPECT_EQ(deletions, 2);
  EXPECT_TRUE(WriteLog(LOGKIND_ERROR, "dropped again"));
  EXPECT_EQ(lines.size(), 5u);
}

}  // namespace
