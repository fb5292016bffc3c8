#include "Quillora/gui/shell/MainFrame.h"

#include <gtest/gtest.h>
#include <thread>

#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/shell/LogView.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/StopRequest.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new CMainFrame;
    frame_->PlaceAndShow();
    gui_test::Pump(30);
  }
  void TearDown() override {
    if (frame_.get() != nullptr) frame_->Destroy();
    gui_test::Pump(30);
    SetExitRequested(false);
    ResumeProcessing();
  }
  std::string Pane(int pane) { return ToUtf8(frame_->GetStatusBar()->GetStatusText(pane)); }
  bool ToolEnabled(int command) {
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return frame_->GetToolBar()->GetToolEnabled(StandardWindowId(command));
  }

  wxWeakRef<CMainFrame> frame_;
};

TEST_F(MainFrameTest, ServerCommandsFollowTheWorkersStatus) {
  if (GetMailingLists().GetCount() == 0) CreateAutoresponderFromSetup(false, GetMailingLists());
  frame_->ReloadAutoresponders();
  struct Case {
    int code;
    bool start, stop, sendReceive;
  };
  const Case cases[] = {{10, true, false, false}, {7, false, true, true}, {1, false, true, false},
                        {12, false, true, false}, {9, true, false, false}, {7, false, true, true}};
  // Before any post the server counts as stopped.
  EXPECT_TRUE(ToolEnabled(ID_SERVER_START));
  EXPECT_FALSE(ToolEnabled(ID_SERVER_STOP));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    frame_->OnServerStatus(c.code, 0);
    EXPECT_EQ(ToolEnabled(ID_SERVER_START), c.start);
    EXPECT_EQ(ToolEnabled(ID_SERVER_STOP), c.stop);
    EXPECT_EQ(ToolEnabled(ID_SEND_RECEIVE), c.sendReceive);
  }
}

TEST_F(MainFrameTest, PostsFromOtherThreadsReachTheStatusBarInOrder) {
  Platform::RegisterStatusSink(frame_->GetStatusSink());
  std::thread worker([] {
    for (int code : {1, 2, 11, 11, 3, 4}) Platform::PostStatus(code, 0);
    Platform::PostStatus(12, 3);
    Platform::PostStatus(6, 0);
  });
  worker.join();
  const std::string summary = "Mail processing complete.   Received: 2.   Removed from server: 0.   Sent: 3.";
  ASSERT_TRUE(gui_test::WaitFor([&] { return Pane(CMainFrame::kSummaryPane) == summary; }));
  EXPECT_EQ(Pane(CMainFrame::kStatePane), " ");
  gui_test::SaveScreenshot(frame_, "main-window-summary");
  // The summary gives way to "Ready" some seconds later.
  EXPECT_TRUE(gui_test::WaitFor([&] { return Pane(CMainFrame::kSummaryPane) == "Ready"; }, 60000));
  Platform::RegisterStatusSink(nullptr);
}

TEST_F(MainFrameTest, ClosingAsksAndNoKeepsEverythingRunning) {
  const std::string shortQuestion = "Are you sure you want to shut down Quillora?\n\nNote: All mail processing will stop.";
  {
    wxTEST_DIALOG(frame_->Close(false), gui_test::ExpectMessageBox(wxID_NO, [&](wxMessageDialog& box) {
                    EXPECT_EQ(ToUtf8(box.GetMessage()), shortQuestion);
                    EXPECT_TRUE(box.GetMessageDialogStyle() & wxICON_QUESTION);
                  }));
  }
  gui_test::Pump(30);
  ASSERT_NE(frame_.get(), nullptr);
  EXPECT_FALSE(IsExitRequested());

  frame_->SetEditorCounter([] { return 2; });
  wxTEST_DIALOG(frame_->Close(false), gui_test::ExpectMessageBox(wxID_YES, [&](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()),
                            shortQuestion + "\n\nYou have open message editor window(s).");
                }));
  gui_test::Pump(30);
  EXPECT_EQ(frame_.get(), nullptr);
  EXPECT_TRUE(IsExitRequested());  // the worker is asked to end
}

TEST_F(MainFrameTest, ACloseThatCannotBeRefusedAsksNothing) {
  frame_->Close(true);  // the fall-back hook fails the test on any box
  gui_test::Pump(30);
  EXPECT_EQ(frame_.get(), nullptr);
  EXPECT_TRUE(IsExitRequested());
}

TEST_F(MainFrameTest, AWaitDisablesEveryTopLevelWindow) {
  InstallWaitDialog();
  auto* other = new wxFrame(nullptr, wxID_ANY, "Another window");
  other->Show();
  {
    CWaitScope wait;
    wait.Show("Repairing the database", nullptr, 3);
    EXPECT_FALSE(frame_->IsEnabled());
    EXPECT_FALSE(other->IsEnabled());
    EXPECT_TRUE(GetWaitDlg()->IsEnabled());
    EXPECT_FALSE(frame_->IsCommandEnabled(ID_APP_EXIT));
  }
  EXPECT_TRUE(frame_->IsEnabled());
  EXPECT_TRUE(other->IsEnabled());
  other->Destroy();
  UninstallWaitDialog();
}

TEST_F(MainFrameTest, SuppliedWindowsStayDisabledUntilTheirActionIsSet) {
  int runs = 0;
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_OPTIONS));
  frame_->RunCommand(ID_OPTIONS);
  frame_->SetCommandAction(ID_OPTIONS, [&] { ++runs; });
  EXPECT_TRUE(ToolEnabled(ID_OPTIONS));
  // The tool bar's button and the accelerator both arrive as the command.
  wxCommandEvent click(wxEVT_MENU, ID_OPTIONS);
  frame_->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(runs, 1);

  // New goes through the current view; the events view offers it too, Delete and Edit not.
  frame_->SetCommandAction(ID_NEW_ITEM, [&] { runs += 10; });
  frame_->SwitchView(CMainFrame::kViewEvents);
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_NEW_ITEM));
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_DELETE_ITEM));
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_EDIT_ITEM));
  frame_->RunCommand(ID_NEW_ITEM);
  EXPECT_EQ(runs, 11);
  for (int command : {ID_DATA_ARCHIVE, ID_LOG_WINDOW, ID_HELP}) EXPECT_FALSE(ToolEnabled(command)) << command;
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_COMPOSE));
  gui_test::SaveScreenshot(frame_, "main-window-events");
}

TEST_F(MainFrameTest, APositionIsRestoredOnlyWhenBothCoordinatesAreThere) {
  frame_->Destroy();
  gui_test::Pump(30);
  WriteIntSettingByKey(-32000, kLayoutLeft);
  WriteIntSettingByKey(120, kLayoutTop);
  WriteIntSettingByKey(500, kLayoutWidth);
  WriteIntSettingByKey(300, kLayoutHeight);
  frame_ = new CMainFrame;
  frame_->PlaceAndShow();
  gui_test::Pump(50);
  const wxRect screen = wxDisplay(frame_).GetGeometry();
  const wxRect rect = frame_->GetRect();
  EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2);  // centred, not at top 120
  EXPECT_EQ(rect.width, 500);
}

}  // namespace
