// What one run of the program leaves to the next, through its shell's start and end: an
// address typed into a message editor is offered in the next run's editors, and the event
// viewer comes back as the main window left it.
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/app/ProgramWindows.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/AddressHistory.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/eventlog/LogDetailsWindow.h"
#include "Quillora/gui/newitem/BroadcastEditors.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// The event viewer of the program, or null.
CLogDetailsWindow* Viewer() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* viewer = dynamic_cast<CLogDetailsWindow*>(window); viewer != nullptr && !viewer->IsBeingDeleted())
      return viewer;
  }
  return nullptr;
}

class SessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteIntSetting(1, "Execution", "Configured");
    WriteIntSetting(0, "Execution", "AutostartService");
    if (GetMailingLists().GetCount() == 0) {
      CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(false, GetMailingLists()));
      list.SetName("Offers");
      list.SetComplete(true);
    }
    ConnectProgramWindows();
  }
  void TearDown() override {
    // A test that failed half-way still shuts the program down.
    if (shell_ == nullptr) return;
    if (CMainFrame* frame = shell_->GetMainFrame()) frame->Close(true);
    gui_test::WaitFor([&] { return shell_->GetMainFrame() == nullptr; });
    shell_->Stop();
    shell_.reset();
  }
  void Start() {
    shell_ = std::make_unique<CProgramShell>();
    ASSERT_TRUE(shell_->Start());
    ASSERT_NE(shell_->GetMainFrame(), nullptr);
  }
  // Exit, answered Yes, and the shut-down.
  void Stop() {
    wxTEST_DIALOG(shell_->GetMainFrame()->Close(false), gui_test::ExpectMessageBox(wxID_YES, {}));
    ASSERT_TRUE(gui_test::WaitFor([&] { return shell_->GetMainFrame() == nullptr; }));
    shell_->Stop();
    shell_.reset();
    gui_test::Pump(50);
  }
  // A broadcast editor opened with Compose, its Cc box focused (a broadcast's recipients
  // are chosen, not typed).
  wxTextCtrl* ComposeAndFocusCc() {
    shell_->GetMainFrame()->RunCommand(ID_COMPOSE);
    CMessageEditorWindow* editor = BroadcastEditors().GetEditor(BroadcastEditors().GetCount() - 1);
    EXPECT_NE(editor, nullptr);
    if (editor == nullptr) return nullptr;
    editor->Raise();
    auto* cc = static_cast<wxTextCtrl*>(editor->FindWindow(IDC_EDITOR_CC));
    keys_.MouseMove(cc->GetScreenRect().GetTopLeft() + wxPoint(10, 5));
    cc->SetFocus();
    EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == cc; }));
    return cc;
  }
  void Type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      keys_.Char(*c);
      gui_test::Pump(10);
    }
  }

  std::unique_ptr<CProgramShell> shell_;
  wxUIActionSimulator keys_;
};

TEST_F(SessionTest, ATypedAddressAndAnOpenViewerComeBackInTheNextRun) {
  // The first run: the viewer opened from the main window, an address typed into a
  // broadcast's Cc box (the simulator types no "@"), the box left.
  Start();
  shell_->GetMainFrame()->RunCommand(ID_LOG_WINDOW);
  ASSERT_TRUE(gui_test::WaitFor([] { return Viewer() != nullptr && Viewer()->IsShown(); }));
  wxTextCtrl* cc = ComposeAndFocusCc();
  ASSERT_NE(cc, nullptr);
  Type("reader.example.org");
  cc->GetParent()->FindWindow(IDC_EDITOR_SUBJECT)->SetFocus();
  ASSERT_TRUE(gui_test::WaitFor([] {
    return !CAddressHistory::GetAddresses().empty() && CAddressHistory::GetAddresses().front() == "reader.example.org";
  }));
  Stop();
  EXPECT_EQ(Viewer(), nullptr);
  EXPECT_EQ(ReadIntSetting("Log Details Window", "LoadAtStartup", 0), 1);
  EXPECT_EQ(ReadIntSetting("Log Details Window", "ShowAtStartup", 0), 1);

  // The second run starts from the settings file alone.
  CAddressHistory::Clear();
  Start();
  ASSERT_NE(Viewer(), nullptr);
  EXPECT_TRUE(Viewer()->IsShown());
  cc = ComposeAndFocusCc();
  ASSERT_NE(cc, nullptr);
  Type("rea");
  EXPECT_TRUE(gui_test::WaitFor([&] { return cc->GetValue() == "reader.example.org"; })) << cc->GetValue();
  gui_test::SaveScreenshot(wxGetTopLevelParent(cc), "address-from-the-last-run");

  // Closed by the user, the viewer stays closed at the next start.
  Viewer()->Close();
  ASSERT_TRUE(gui_test::WaitFor([] { return Viewer() == nullptr; }));
  cc->ChangeValue("");
  Stop();
  EXPECT_EQ(ReadIntSetting("Log Details Window", "LoadAtStartup", 1), 0);
  Start();
  EXPECT_EQ(Viewer(), nullptr);
  Stop();
}

}  // namespace
