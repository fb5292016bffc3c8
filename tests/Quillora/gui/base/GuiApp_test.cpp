/*
 * Checks how the application object and the help routing carry events: an exception that leaves a
 * command handler ends in a message box, a quit request is handed out one time, and both ways of
 * asking for help lead to one handler. The command tests share a frame with a button; they send
 * the event through the toolkit's handler chain while wxTEST_DIALOG answers the box that follows.
 * The last two tests need no fixture, but they work on state of the whole program and leave it
 * empty for the tests after them.
 */
#include "Quillora/gui/base/GuiApp.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

constexpr int kThrowingCommand = 1500;

class GuiAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Commands");
    button_ = new wxButton(frame_, kThrowingCommand, "&Run");
    frame_->Show();
  }
  void TearDown() override {
    // Destroying a frame only queues its deletion; the pump lets the event loop carry it out
    // before the next test.
    frame_->Destroy();
    gui_test::Pump(20);
  }

  // Fires the command as the toolkit does, through the application's event handling.
  void FireCommand() {
    wxCommandEvent event(wxEVT_BUTTON, kThrowingCommand);
    event.SetEventObject(button_);
    // Unlike ProcessEvent, SafelyProcessEvent hands what a handler throws to the application's
    // exception handling; otherwise the exception would leave this method and no box would appear.
    button_->GetEventHandler()->SafelyProcessEvent(event);
  }

  wxFrame* frame_ = nullptr;
  wxButton* button_ = nullptr;
};

TEST_F(GuiAppTest, ExceptionLeavingACommandHandlerIsShownInTheErrorBox) {
  int runs = 0;
  button_->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    ++runs;
    throw CVekException("Error opening file \"/data/7.MBR\"", 0);
  });
  wxTEST_DIALOG(FireCommand(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Error opening file \"/data/7.MBR\"");
                  EXPECT_NE(box.GetMessageDialogStyle() & wxICON_WARNING, 0);
                }));
  // The program goes on: the next command runs again.
  wxTEST_DIALOG(FireCommand(), gui_test::ExpectMessageBox(wxID_OK, nullptr));
  EXPECT_EQ(runs, 2);
}

TEST_F(GuiAppTest, ExceptionsWithoutATextOrNotOursGetTheirFixedTexts) {
  button_->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw CVekException(); });
  wxTEST_DIALOG(FireCommand(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "The command failed.");
                }));

  // A button of its own, with identifier 1501, since button_ already carries the handler that
  // throws CVekException.
  wxButton* other = new wxButton(frame_, kThrowingCommand + 1, "Other");
  other->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw std::out_of_range("vector"); });
  wxCommandEvent event(wxEVT_BUTTON, other->GetId());
  event.SetEventObject(other);
  wxTEST_DIALOG(other->GetEventHandler()->SafelyProcessEvent(event),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_NE(ToUtf8(box.GetMessage()).find("An internal error has occurred"), std::string::npos)
                      << box.GetMessage();
                  EXPECT_NE(box.GetMessageDialogStyle() & wxICON_ERROR, 0);
                }));
}

// A quit request is kept for the pump of a long operation, once.
TEST(GuiApp, QuitRequestIsTakenOnce) {
  CGuiApp* app = GetGuiApp();
  ASSERT_NE(app, nullptr);
  EXPECT_FALSE(app->TakeQuitRequest());
  app->ExitMainLoop();
  EXPECT_TRUE(app->TakeQuitRequest());
  EXPECT_FALSE(app->TakeQuitRequest());
}

// The Help button and F1 reach the one help function with the window's identifier.
TEST(HelpRouting, HelpButtonAndF1ReachTheHelpFunction) {
  std::vector<uint32_t> requests;
  SetHelpRequestHandler([&](uint32_t id) { requests.push_back(id); });
  wxDialog* dialog = new wxDialog(nullptr, wxID_ANY, "Help");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxButton* edit = new wxButton(dialog, wxID_ANY, "Edit");
  wxButton* help = new wxButton(dialog, StandardWindowId(ID_HELP), "&Help");
  sizer->Add(edit);
  sizer->Add(help);
  dialog->SetSizerAndFit(sizer);
  RouteHelpRequests(dialog, [] { return DialogHelpId(154); });
  dialog->Show();
  gui_test::Pump(100);

  gui_test::Click(help);
  // 0x20000 + 154 is written out, so this line also pins what DialogHelpId(154) gives.
  EXPECT_EQ(requests, std::vector<uint32_t>{0x20000u + 154});

  // A key press goes to the focused window, so F1 is tried from a control other than the Help
  // button.
  edit->SetFocus();
  gui_test::Pump(50);
  wxUIActionSimulator keys;
  keys.Char(WXK_F1);
  EXPECT_TRUE(gui_test::WaitFor([&] { return requests.size() == 2; }));
  // EXPECT_TRUE lets the test run on after a failure, so the size is asked again before
  // requests[1] is read.
  if (requests.size() == 2) {
    EXPECT_EQ(requests[1], DialogHelpId(154));
  }

  // The handler holds a reference to the local vector, so it is cleared before that goes out of
  // scope.
  SetHelpRequestHandler({});
  RequestHelp(1);  // no handler: nothing happens
  dialog->Destroy();
  gui_test::Pump(20);
}

}  // namespace
