#include "Quillora/gui/shell/ServerStatusDisplay.h"

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/VekException.h"

namespace {

struct Step {
  int code;
  intptr_t value;
  const char* state;
  int received, removed, sent;
};

// One full pass as the worker posts it, with the texts and counters after each post.
TEST(ServerStatusDisplay, EachCodeSetsItsStateTextAndCounters) {
  CServerStatusDisplay display;
  const Step steps[] = {
      {1, 0, "Processing mail", 0, 0, 0},
      {2, 0, "Checking for messages to download ", 0, 0, 0},
      {11, 0, "Checking for messages to download ", 1, 0, 0},
      {11, 0, "Checking for messages to download ", 2, 0, 0},
      {3, 0, "Processing messages", 2, 0, 0},
      {14, 0, "Following up", 2, 0, 0},
      {5, 0, "Checking for messages to clean up ", 2, 0, 0},
      {13, 0, "Checking for messages to clean up ", 2, 1, 0},
      {4, 0, "Sending messages", 2, 1, 0},
      {12, 3, "Sending messages", 2, 1, 3},
      {12, 0, "Sending messages", 2, 1, 3},  // nothing sent: the counter stays
      {12, 2, "Sending messages", 2, 1, 5},
      {6, 0, " ", 2, 1, 5},
      {7, 0, " ", 2, 1, 5},
      {9, 0, "Server is inactive", 2, 1, 5},
      {10, 0, "Server is inactive", 2, 1, 5},
      {8, 0, " ", 2, 1, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.code);
    display.Apply(step.code, step.value);
    EXPECT_EQ(display.State(), step.state);
    EXPECT_EQ(display.Received(), step.received);
    EXPECT_EQ(display.Removed(), step.removed);
    EXPECT_EQ(display.Sent(), step.sent);
    EXPECT_EQ(display.LastCode(), step.code);
  }
}

TEST(ServerStatusDisplay, FinishedPassesShowTheirCountersAndThenReady) {
  CServerStatusDisplay display;
  EXPECT_EQ(display.Summary(), "Ready");
  for (int code : {1, 2, 11, 5, 13, 13, 4}) display.Apply(code, 0);
  display.Apply(12, 1);
  const auto finished = display.Apply(6, 0);
  EXPECT_TRUE(finished.passEnded);
  EXPECT_TRUE(finished.summaryChanged);
  EXPECT_EQ(display.Summary(), "Mail processing complete.   Received: 1.   Removed from server: 2.   Sent: 1.");
  EXPECT_TRUE(display.ShowReady());
  EXPECT_EQ(display.Summary(), "Ready");
  EXPECT_FALSE(display.ShowReady());  // already shown: nothing to write

  // A send-only pass: no receive or clean-up step, so those counts are the last full pass's.
  for (int code : {1, 3, 4}) display.Apply(code, 0);
  display.Apply(12, 4);
  display.Apply(8, 0);
  // A pass that ended with errors says so, whichever step failed, and where to look.
  EXPECT_EQ(display.Summary(),
            "Error occurred while processing mail. See the Events view for details.   Received: 1.   Removed "
            "from server: 2.   Sent: 4.");
}

TEST(ServerStatusDisplay, ARepeatedCodeChangesNothingTheWindowMustRedraw) {
  CServerStatusDisplay display;
  auto first = display.Apply(4, 0);
  EXPECT_TRUE(first.codeChanged);
  EXPECT_TRUE(first.stateChanged);
  auto again = display.Apply(4, 0);
  EXPECT_FALSE(again.codeChanged);
  EXPECT_FALSE(again.stateChanged);
  EXPECT_FALSE(again.summaryChanged);
  // A different code with the same text: the commands are re-checked, the pane is not.
  auto sent = display.Apply(12, 0);
  EXPECT_TRUE(sent.codeChanged);
  EXPECT_FALSE(sent.stateChanged);
}

TEST(ServerStatusDisplay, ServerCommandsFollowTheLastCode) {
  struct Case {
    int code;  // 0: before any post
    bool start, stop, sendReceive;
  };
  const Case cases[] = {{0, true, false, false}, {1, false, true, false},  {4, false, true, false},
                        {7, false, true, true},  {9, true, false, false},  {10, true, false, false},
                        {6, false, true, false}, {12, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CServerStatusDisplay display;
    if (c.code != 0) display.Apply(c.code, 0);
    EXPECT_EQ(display.CanStart(), c.start);
    EXPECT_EQ(display.CanStop(), c.stop);
    EXPECT_EQ(display.CanSendReceive(true), c.sendReceive);
    EXPECT_FALSE(display.CanSendReceive(false));  // nothing to process without an autoresponder
  }
}

TEST(ServerStatusDisplay, ACodeTheWorkerNeverPostsIsAnInternalError) {
  for (int code : {0, 15, -1}) {
    CServerStatusDisplay display;
    EXPECT_THROW(display.Apply(code, 0), CVekException) << code;
    EXPECT_EQ(display.State(), " ");
  }
}

}  // namespace
