/*
 * Checks the drawn wait dialog through the CWaitScope objects that open it. Show() on a scope adds
 * a level with its own line, and Hide() or the end of the scope closes that level; the dialog goes
 * with the outermost one. The tests read the widgets through GetWaitDlg(), which is null while no
 * level is open. They also follow what the dialog does around itself: it disables the window it
 * belongs to, stores the details choice, and turns a quit request into a cancelled wait.
 */
#include "Quillora/gui/shell/WaitDlg.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class WaitDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWaitDialog();
    // The choice is stored outside the dialog and one test changes it, so each test sets it back
    // to shown.
    WriteIntSettingByKey(1, kShowWaitDetails);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Main window", wxPoint(0, 0), wxSize(640, 480));
    frame_->Show();
    // Lets the new frame's events run first; the test that passes no parent needs it to be the
    // active window.
    gui_test::Pump(20);
  }
  void TearDown() override {
    // Scopes are locals of the test bodies and are gone by now, so a dialog still present means a
    // level was not closed.
    EXPECT_EQ(GetWaitDlg(), nullptr);
    UninstallWaitDialog();
    delete frame_;
    gui_test::Pump(20);
  }
  // This helper and those below use GetWaitDlg() unchecked, so they may be called only while a
  // level is open.
  static wxString Line(long item) { return GetWaitDlg()->GetActions()->GetItemText(item); }
  static int Mark(long item) {
    wxListItem info;
    info.SetId(item);
    // The mask tells GetItem which fields to fill in; the image index is the only one wanted.
    info.SetMask(wxLIST_MASK_IMAGE);
    GetWaitDlg()->GetActions()->GetItem(info);
    return info.GetImage();
  }
  static int Position() { return GetWaitDlg()->GetGauge()->GetValue(); }
  static int Range() { return GetWaitDlg()->GetGauge()->GetRange(); }

  wxFrame* frame_ = nullptr;
};

TEST_F(WaitDlgTest, NestedLevelsAddIndentedLinesAndTickThemOnTheWayOut) {
  {
    CWaitScope outer;
    outer.Show("Upgrading the tables", frame_, 30, WAIT_PROGRESS_OUTERMOST);
    CWaitDlg* dialog = GetWaitDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(frame_->IsEnabled());  // the window it belongs to waits
    EXPECT_EQ(dialog->GetTitle(), "Quillora - Please wait...");
    EXPECT_FALSE(dialog->GetStopButton()->IsEnabled());
    {
      CWaitScope middle;
      middle.Show("Packing 7.MBR", frame_, 0, WAIT_PROGRESS_EVERY_LEVEL);
      // Declared after middle in the same block, so it is destroyed first and the levels close
      // from the inside out.
      CWaitScope inner;
      inner.Show("Rebuilding the index", frame_, 0);
      EXPECT_EQ(dialog->GetProgressText()->GetLabelText(), "Rebuilding the index");
      EXPECT_EQ(Line(0), "Upgrading the tables");
      EXPECT_EQ(Line(1), "    Packing 7.MBR");
      // Four spaces for each level: none, 4, then 8.
      EXPECT_EQ(Line(2), "        Rebuilding the index");
      // Mode 2 belongs to level 0: the bar keeps its range; inner steps do nothing.
      EXPECT_EQ(Range(), 30);
      EXPECT_FALSE(dialog->IsPulsing());
      outer.StepProgress(4);
      inner.StepProgress(5);
      middle.StepProgress(5);
      // Only the outer 4 counts; with the two inner steps the bar would stand at 14.
      EXPECT_EQ(Position(), 4);
      for (long i = 0; i < 3; ++i) EXPECT_EQ(Mark(i), CWaitDlg::kImageRunning);
      gui_test::SaveScreenshot(dialog, "wait-dialog-details");
    }
    // Closed levels keep their lines in the list and only change their mark, so rows 1 and 2 can
    // still be read.
    EXPECT_EQ(Mark(2), CWaitDlg::kImageDone);
    EXPECT_EQ(Mark(1), CWaitDlg::kImageDone);
    EXPECT_EQ(Mark(0), CWaitDlg::kImageRunning);
    // 4 + 40 would be 44, past the range of 30.
    outer.StepProgress(40);
    EXPECT_EQ(Position(), 30);  // held at the top of the range
    EXPECT_FALSE(frame_->IsEnabled());
  }
  EXPECT_EQ(GetWaitDlg(), nullptr);
  EXPECT_TRUE(frame_->IsEnabled());  // enabled again, also when given as parent
}

TEST_F(WaitDlgTest, ClosingTheOutermostLevelFillsTheBarFirst) {
  CWaitScope scope;
  scope.Show("Repairing", frame_, 50, WAIT_PROGRESS_EVERY_LEVEL);
  scope.StepProgress(7);
  // A top-level window is deleted at the next idle time: it can still be read just after.
  wxWeakRef<CWaitDlg> closed(GetWaitDlg());
  scope.Hide();
  ASSERT_TRUE(closed.get() != nullptr);
  EXPECT_FALSE(closed->IsShown());
  EXPECT_EQ(closed->GetGauge()->GetValue(), 50);
  // Gives the application the idle time in which the pending deletion is carried out.
  gui_test::Pump(50);
  EXPECT_TRUE(closed.get() == nullptr);
}

TEST_F(WaitDlgTest, InnermostModeResetsTheRangeAndIgnoresOuterSteps) {
  CWaitScope outer;
  outer.Show("Importing prospects", nullptr, 10, WAIT_PROGRESS_INNERMOST);
  EXPECT_FALSE(frame_->IsEnabled());  // no parent given: the active window
  outer.StepProgress(3);
  EXPECT_EQ(Position(), 3);
  {
    CWaitScope inner;
    inner.Show("Reading import.txt", nullptr, 200, WAIT_PROGRESS_EVERY_LEVEL);
    // The inner level brings its own range: 10 becomes 200, and the position goes from 3 back to
    // 0.
    EXPECT_EQ(Range(), 200);
    EXPECT_EQ(Position(), 0);
    outer.StepProgress(2);
    EXPECT_EQ(Position(), 0);
    inner.StepProgress(50);
    EXPECT_EQ(Position(), 50);
  }
  // Closed by hand, so the frame can be checked while the scope object still exists.
  outer.Hide();
  EXPECT_TRUE(frame_->IsEnabled());
}

TEST_F(WaitDlgTest, RangeZeroAnimatesTheBar) {
  CWaitScope scope;
  scope.Show("Stopping the server", frame_, 0, WAIT_PROGRESS_EVERY_LEVEL);
  EXPECT_TRUE(GetWaitDlg()->IsPulsing());
  gui_test::Pump(120);  // the animation runs on its timer without errors
  // With a range of 0 there is no position to move, so a step must leave the animation running.
  scope.StepProgress(1);
  EXPECT_TRUE(GetWaitDlg()->IsPulsing());
}

TEST_F(WaitDlgTest, DetailsButtonHidesTheListAndTheNextDialogRemembers) {
  {
    CWaitScope scope;
    scope.Show("Deleting autoresponders", frame_, 5, WAIT_PROGRESS_EVERY_LEVEL);
    CWaitDlg* dialog = GetWaitDlg();
    EXPECT_TRUE(dialog->IsDetailsShown());
    EXPECT_TRUE(dialog->GetActions()->IsShown());
    EXPECT_GE(dialog->GetSize().y, CWaitDlg::kHeightWithDetails);
    // Taken before the click: only the height may change, while the corner and the width stay.
    const wxRect before = dialog->GetRect();
    gui_test::Click(dialog->GetDetailsButton());
    EXPECT_FALSE(dialog->IsDetailsShown());
    EXPECT_FALSE(dialog->GetActions()->IsShown());
    EXPECT_EQ(dialog->GetDetailsButton()->GetLabel(), "&Details >>");
    const wxRect after = dialog->GetRect();
    EXPECT_EQ(after.GetTopLeft(), before.GetTopLeft());
    EXPECT_EQ(after.width, before.width);
    EXPECT_LT(after.height, before.height);
    EXPECT_GE(after.height, CWaitDlg::kHeightWithoutDetails);
    gui_test::SaveScreenshot(dialog, "wait-dialog-no-details");
  }
  // Read after the scope has ended, when the closed dialog must have left its state in the
  // settings.
  EXPECT_EQ(ReadIntSettingByKey(kShowWaitDetails), 0);
  CWaitScope next;
  next.Show("Exporting", frame_, 5, WAIT_PROGRESS_EVERY_LEVEL);
  EXPECT_FALSE(GetWaitDlg()->IsDetailsShown());
  EXPECT_EQ(GetWaitDlg()->GetActions()->GetItemCount(), 1);  // a new window starts empty
  gui_test::Click(GetWaitDlg()->GetDetailsButton());
  EXPECT_EQ(GetWaitDlg()->GetDetailsButton()->GetLabel(), "<< &Details");
  next.Hide();
  EXPECT_EQ(ReadIntSettingByKey(kShowWaitDetails), 1);
}

// A quit request that arrives while a long loop pumps stops the loop, once.
TEST_F(WaitDlgTest, QuitArrivingWhileALoopPumpsCancelsItOnce) {
  CWaitScope scope;
  scope.Show("Sending", frame_, 1000, WAIT_PROGRESS_EVERY_LEVEL);
  // The call is only queued here. It runs when something inside the loop pumps events, so the quit
  // arrives in the middle of the work.
  wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
  int records = 0;
  // The limit of 1000 ends the loop even if the quit never arrives; records is then 1000 and the
  // check below fails.
  while (!IsWaitCancelled() && records < 1000) {
    ++records;
    scope.StepProgress(1);
  }
  EXPECT_LT(records, 1000);
  // The loop's own condition already used up the request, so asking again gives false.
  EXPECT_FALSE(IsWaitCancelled());  // taken once
}

TEST_F(WaitDlgTest, WorkerThreadPollsWithoutPumping) {
  CWaitScope scope;
  scope.Show("Sending", frame_, 0, WAIT_PROGRESS_EVERY_LEVEL);
  GetGuiApp()->ExitMainLoop();
  // Starts as true, so the test passes only if the worker really stores false. The join makes
  // reading it afterwards safe without a lock.
  bool cancelled = true;
  std::thread worker([&] { cancelled = IsWaitCancelled(); });
  worker.join();
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(IsWaitCancelled());  // the GUI thread's pump takes it
}

TEST_F(WaitDlgTest, ScopeLeftByAnExceptionClosesItsLevel) {
  try {
    CWaitScope scope;
    scope.ShowResource(IDS_WAIT_DETAILS_SHOW, frame_);
    // GetLabelText() leaves out mnemonic markers, so the ampersand seen here is part of the
    // displayed text.
    EXPECT_EQ(GetWaitDlg()->GetProgressText()->GetLabelText(), "&Details >>");
    // Hide() is never called; unwinding destroys the scope, and that alone has to close the dialog
    // and enable the frame.
    throw std::runtime_error("table error");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(GetWaitDlg(), nullptr);
  EXPECT_TRUE(frame_->IsEnabled());
}

}  // namespace
