#include "Quillora/Shared/Utility/WaitDialog.h"

#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace {

class WaitDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetWaitPump({});
    SetWaitStopRequest(false);
    EXPECT_EQ(GetWaitDialogState().nesting, 0);
  }
};

TEST_F(WaitDialogTest, ScopesNestAndHideInnermostFirst) {
  {
    CWaitScope outer;
    EXPECT_EQ(outer.GetLevel(), -1);
    EXPECT_TRUE(outer.Show("Packing"));
    EXPECT_EQ(outer.GetLevel(), 0);
    {
      CWaitScope inner;
      EXPECT_TRUE(inner.Show("Rebuilding index"));
      EXPECT_EQ(inner.GetLevel(), 1);
      CWaitScope refused;
      EXPECT_FALSE(refused.Show("Only alone", nullptr, 0, 1, true));
      EXPECT_FALSE(refused.IsShown());
      EXPECT_EQ(GetWaitDialogState().nesting, 2);
    }
    const WaitDialogState state = GetWaitDialogState();
    EXPECT_EQ(state.nesting, 1);
    EXPECT_EQ(state.lines, (std::vector<std::string>{"Packing", "Rebuilding index"}));
    EXPECT_EQ(state.done, (std::vector<bool>{false, true}));
    outer.Hide();
    EXPECT_FALSE(outer.IsShown());
    EXPECT_EQ(outer.GetLevel(), -1);
  }
  CWaitScope alone;
  EXPECT_TRUE(alone.Show("Alone", nullptr, 0, 1, true));
  EXPECT_EQ(GetWaitDialogState().lines, std::vector<std::string>{"Alone"});  // a new dialog
}

// Which level moves the bar, and which sets its range, in each progress mode.
TEST_F(WaitDialogTest, ProgressModesDecideWhichLevelOwnsTheBar) {
  struct Case {
    int mode;
    int rangeAfterInner;   // range after the inner scope (range 50) showed; outer used 100
    int stepByOuter;       // position after the outer scope steps 3
    int stepByInner;       // position after the inner scope steps 5 more
    int stepByOuterAfterInnerHid;  // after the inner hid, the outer steps 2 more
  };
  const Case cases[] = {
      {WAIT_PROGRESS_EVERY_LEVEL, 50, 3, 8, 10},
      {WAIT_PROGRESS_OUTERMOST, 100, 3, 3, 5},
      {WAIT_PROGRESS_INNERMOST, 50, 0, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CWaitScope outer;
    outer.Show("Outer", nullptr, 100, c.mode);
    CWaitScope inner;
    // The mode of a nested scope is ignored: the outermost fixed it.
    inner.Show("Inner", nullptr, 50, WAIT_PROGRESS_EVERY_LEVEL);
    EXPECT_EQ(GetWaitDialogState().mode, c.mode);
    EXPECT_EQ(GetWaitDialogState().range, c.rangeAfterInner);
    outer.StepProgress(3);
    EXPECT_EQ(GetWaitDialogState().position, c.stepByOuter);
    inner.StepProgress(5);
    EXPECT_EQ(GetWaitDialogState().position, c.stepByInner);
    inner.Hide();
    outer.StepProgress(2);
    EXPECT_EQ(GetWaitDialogState().position, c.stepByOuterAfterInnerHid);
  }
}

TEST_F(WaitDialogTest, StepsWithoutADialogDoNothingAndTheBarStopsAtItsRange) {
  {
    CWaitScope scope;
    scope.Show("Counting", nullptr, 10);
    scope.StepProgress(25);
    EXPECT_EQ(GetWaitDialogState().position, 10);
  }
  // A destroyed dialog leaves no bar and no lines behind.
  EXPECT_EQ(GetWaitDialogState().position, 0);
  EXPECT_EQ(GetWaitDialogState().range, 0);
  EXPECT_TRUE(GetWaitDialogState().lines.empty());
  CWaitScope never;
  never.StepProgress(5);
  EXPECT_EQ(GetWaitDialogState().position, 0);
}

TEST_F(WaitDialogTest, CancelledOnQuitOrOnTheShownDialogsStopRequest) {
  EXPECT_FALSE(IsWaitCancelled());
  SetWaitStopRequest(true);
  EXPECT_FALSE(IsWaitCancelled());  // no dialog shown
  {
    CWaitScope scope;
    scope.Show("Working");
    SetWaitStopRequest(true);
    EXPECT_TRUE(IsWaitCancelled());
  }
  int pumped = 0;
  bool quit = false;
  SetWaitPump([&] {
    ++pumped;
    return quit;
  });
  EXPECT_FALSE(IsWaitCancelled());
  quit = true;
  EXPECT_TRUE(IsWaitCancelled());
  EXPECT_EQ(pumped, 2);
}

class RecordingView : public IWaitDialogView {
 public:
  void Create(void*) override { calls += "create;"; }
  void AddLine(const std::string& text) override { calls += "line " + text + ";"; }
  void SetProgressRange(int range) override { calls += "range " + std::to_string(range) + ";"; }
  void StepProgress(int n) override { calls += "step " + std::to_string(n) + ";"; }
  void TickLastLine() override { calls += "tick;"; }
  void FailLastLine() override { calls += "fail;"; }
  void Destroy() override { calls += "destroy;"; }
  std::string calls;
};

TEST_F(WaitDialogTest, AnInstalledViewMirrorsEveryChange) {
  RecordingView view;
  SetWaitDialogView(&view);
  {
    CWaitScope outer;
    outer.Show("A", nullptr, 4, WAIT_PROGRESS_OUTERMOST);
    CWaitScope inner;
    inner.Show("B", nullptr, 9);
    outer.StepProgress(1);
    inner.StepProgress(1);
  }
  SetWaitDialogView(nullptr);
  EXPECT_EQ(view.calls, "create;line A;range 4;line B;step 1;tick;tick;destroy;");
}

// A step that failed is marked so, never ticked, and the mark lands on the line of the
// scope that ended: after an inner step that ended, the outer line is the open one.
TEST_F(WaitDialogTest, AFailedStepIsMarkedFailedOnItsOwnLine) {
  RecordingView view;
  SetWaitDialogView(&view);
  CWaitScope outer;
  outer.Show("Backing up");
  {
    CWaitScope stopping;
    stopping.Show("Stopping");
  }
  CWaitScope work;
  work.Show("Compressing");
  work.Fail();
  EXPECT_FALSE(work.IsShown());
  WaitDialogState state = GetWaitDialogState();
  EXPECT_EQ(state.done, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(state.failed, (std::vector<bool>{false, false, true}));
  outer.Fail();
  SetWaitDialogView(nullptr);
  EXPECT_EQ(view.calls,
            "create;line Backing up;range 0;line Stopping;range 0;tick;line Compressing;range 0;fail;fail;destroy;");
}

}  // namespace
