// The settings file and the data folder handed to the desktop's opener: a stand-in
// "xdg-open" first on the PATH records every argument it gets. The data folder of this
// program lies under a folder whose name holds blanks, quotes and "$(...)": the path must
// arrive as one argument and no shell may ever run the command in it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/hyperlink.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/options/GeneralProp.h"
#include "Quillora/gui/options/MaintenanceDialog.h"
#include "Quillora/gui/options/OptionsDialog.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;

// Set before anything asks for the data folder, which is fixed at its first use.
class HostileDataFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path data = gui_test::TempRoot() / "my data 'quoted' \"twice\" $(touch hostile-mark) `touch hostile-mark`";
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HostileDataFolder);

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = gui_test::TempRoot() / "opener-bin";
    record_ = gui_test::TempRoot() / "opened.txt";
    fs::remove(record_);
    fs::create_directories(bin);
    // One argument a line, then the count; the file appears whole.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n{ printf '%s\\n' \"$@\"; echo \"#$#\"; } > '" << record_.string()
                                    << ".part'\nmv '" << record_.string() << ".part' '" << record_.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    path_ = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", path_.c_str(), 1); }

  // What the stand-in received, each argument a line and then "#<count>".
  std::vector<std::string> Received() {
    EXPECT_TRUE(gui_test::WaitFor([&] { return fs::exists(record_); }));
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path record_;
  std::string path_;
};

TEST_F(OpenerTest, EditAndTheFolderLinkHandTheirPathAsOneArgument) {
  ASSERT_NE(GetAppDataFolder().find("$(touch hostile-mark)"), std::string::npos) << GetAppDataFolder();
  COptionsDialog sheet(nullptr);
  sheet.Build();
  sheet.Show();
  ASSERT_TRUE(sheet.SetActivePage(sheet.GetPageCount() - 1));
  gui_test::Click(sheet.GetOtherPage()->FindWindow(IDC_OTHER_EDIT_SETTINGS));
  EXPECT_EQ(Received(), (std::vector<std::string>{GetSettingsFilePath(), "#1"}));
  fs::remove(record_);

  // The maintenance dialog's link, reached from the same page.
  wxTEST_DIALOG(gui_test::Click(sheet.GetOtherPage()->FindWindow(IDC_OTHER_MAINTENANCE)),
                gui_test::ExpectModal<CMaintenanceDialog>([](CMaintenanceDialog& dialog) {
                  wxHyperlinkEvent click(dialog.GetFolderLink(), IDC_MAINTENANCE_OPEN_FOLDER, "file:///");
                  dialog.GetFolderLink()->GetEventHandler()->ProcessEvent(click);
                  return wxID_CANCEL;
                }));
  EXPECT_EQ(Received(), (std::vector<std::string>{GetAppDataFolder(), "#1"}));
  sheet.PressCancel();

  // Nothing in the path ran: no mark in the working folder, the data folder or its parent.
  for (const fs::path& folder : {fs::current_path(), fs::path(GetAppDataFolder()), gui_test::TempRoot()}) {
    EXPECT_FALSE(fs::exists(folder / "hostile-mark")) << folder;
  }
}

TEST_F(OpenerTest, AMissingOpenerIsNotReported) {
  ::setenv("PATH", (gui_test::TempRoot() / "nothing-here").c_str(), 1);
  COptionsDialog sheet(nullptr);
  sheet.Build();
  sheet.Show();
  ASSERT_TRUE(sheet.SetActivePage(sheet.GetPageCount() - 1));
  // The fall-back hook fails the test on any box.
  gui_test::Click(sheet.GetOtherPage()->FindWindow(IDC_OTHER_EDIT_SETTINGS));
  EXPECT_TRUE(sheet.IsShown());
  sheet.PressCancel();
}

}  // namespace
