// The main window's ways to the options, About and the event viewer: its commands (tool
// bar, keys) and the notification-area menu open their windows over the main window, and
// while a modal window runs neither Options nor About can be started.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "Quillora/gui/about/AboutDlg.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/eventlog/LogDetailsWindow.h"
#include "Quillora/gui/options/OptionsDialog.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/MainWindowCommands.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class OptionsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallOptionsDialog();
    frame_ = new CMainFrame;
    ConnectMainWindowCommands(*frame_);
    frame_->PlaceAndShow();
    gui_test::Pump(30);
  }
  void TearDown() override {
    if (frame_.get() != nullptr) frame_->Destroy();
    gui_test::Pump(30);
    SetOptionsRunner({});
  }

  // The command as the tool bar or a key sends it, or as chosen in the tray's menu.
  void Run(bool fromTray, int command) {
    if (!fromTray) {
      wxCommandEvent click(wxEVT_MENU, StandardWindowId(command));
      frame_->GetEventHandler()->ProcessEvent(click);
      return;
    }
    wxMenu* menu = frame_->CreateTrayMenu();
    menu->SendEvent(TrayItem(*menu, command));
    delete menu;
  }

  // The tray menu's item of a command, found by its label.
  static int TrayItem(const wxMenu& menu, int command) {
    const int item = menu.FindItem(command == ID_OPTIONS ? "Options..." : "About...");
    EXPECT_NE(item, wxNOT_FOUND) << command;
    return item;
  }

  static int ShownViewers() {
    int shown = 0;
    for (wxWindow* window : wxTopLevelWindows) {
      if (dynamic_cast<CLogDetailsWindow*>(window) != nullptr && window->IsShown()) ++shown;
    }
    return shown;
  }

  wxWeakRef<CMainFrame> frame_;
};

TEST_F(OptionsCommandsTest, CommandsAndTheTrayMenuOpenTheirWindows) {
  wxMenu* menu = frame_->CreateTrayMenu();
  std::vector<std::string> labels;
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    if (!item->IsSeparator()) labels.push_back(ToUtf8(item->GetItemLabel()));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Open", "Options...", "&About...", "Exit"}));
  delete menu;

  for (bool fromTray : {false, true}) {
    int options = 0;
    wxTEST_DIALOG(Run(fromTray, ID_OPTIONS), gui_test::ExpectModal<COptionsDialog>([&](COptionsDialog& sheet) {
                    ++options;
                    EXPECT_EQ(sheet.GetParent(), frame_.get());
                    EXPECT_EQ(sheet.GetActiveIndex(), 0);
                    return wxID_CANCEL;
                  }));
    EXPECT_EQ(options, 1) << fromTray;
    int about = 0;
    wxTEST_DIALOG(Run(fromTray, ID_APP_ABOUT), gui_test::ExpectModal<CAboutDlg>([&](CAboutDlg& box) {
                    ++about;
                    EXPECT_EQ(box.GetParent(), frame_.get());
                    return wxID_OK;
                  }));
    EXPECT_EQ(about, 1) << fromTray;
  }

  // The event viewer's command shows it, and again hides it.
  EXPECT_EQ(ShownViewers(), 0);
  Run(false, ID_LOG_WINDOW);
  EXPECT_TRUE(gui_test::WaitFor([] { return ShownViewers() == 1; }));
  Run(false, ID_LOG_WINDOW);
  EXPECT_TRUE(gui_test::WaitFor([] { return ShownViewers() == 0; }));
}

TEST_F(OptionsCommandsTest, NeitherOptionsNorAboutWhileAModalWindowRuns) {
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_OPTIONS));
  {
    // What a modal run does to every other window of the program.
    wxDialog busy(nullptr, wxID_ANY, "Busy");
    wxWindowDisabler modal(&busy);
    for (int command : {ID_OPTIONS, ID_APP_ABOUT}) {
      EXPECT_FALSE(frame_->IsCommandEnabled(command)) << command;
      wxMenu* menu = frame_->CreateTrayMenu();
      EXPECT_FALSE(menu->IsEnabled(TrayItem(*menu, command))) << command;
      delete menu;
      // Chosen anyway, they open nothing (the fall-back hook fails the test on a dialog).
      Run(false, command);
      Run(true, command);
    }
    EXPECT_TRUE(frame_->IsCommandEnabled(ID_TRAY_OPEN));
  }
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_OPTIONS));
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_APP_ABOUT));
}

}  // namespace
