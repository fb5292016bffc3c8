/*
 * Checks the hand-over of log lines from writing threads to the GUI: each line is queued and the
 * receiver woken, and the GUI later takes the whole queue at once.
 */
#include "Quillora/Shared/Utility/LogLineHook.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Needs no receiver to be set, which is why the other test removes its own at the end.
TEST(LogLineHook, WithoutAWindowLinesAreDropped) {
  Shell::OnLogLine("nobody listens\n");
  EXPECT_TRUE(Shell::TakeQueuedLogLines().empty());
}

TEST(LogLineHook, LinesAreQueuedForTheGuiAndTheWriterNeverWaits) {
  std::atomic<int> wakes{0};
  Shell::SetLogLineReceiver([&] { ++wakes; });
  // The GUI thread is "busy" (it never takes the lines while the writers run).
  std::thread writer([] {
    for (int i = 0; i < 3; ++i) Shell::OnLogLine("line " + std::to_string(i) + "\n");
  });
  writer.join();
  EXPECT_EQ(wakes.load(), 3);
  EXPECT_EQ(Shell::TakeQueuedLogLines(), (std::vector<std::string>{"line 0\n", "line 1\n", "line 2\n"}));
  EXPECT_TRUE(Shell::TakeQueuedLogLines().empty());

  // Two lines over the limit push out "0" and "1", leaving "2" in front.
  for (size_t i = 0; i < Shell::kMaxQueuedLogLines + 2; ++i) Shell::OnLogLine(std::to_string(i));
  const auto lines = Shell::TakeQueuedLogLines();
  ASSERT_EQ(lines.size(), Shell::kMaxQueuedLogLines);
  EXPECT_EQ(lines.front(), "2");  // the oldest went first
  Shell::SetLogLineReceiver({});
}

}  // namespace
