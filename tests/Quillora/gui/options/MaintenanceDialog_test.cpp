// The maintenance dialog: the level as typed on OK, nothing on Cancel, the folder link
// handing the data folder to the desktop's opener (a stand-in that records its argument),
// and its help.
#include "Quillora/gui/options/MaintenanceDialog.h"

#include <gtest/gtest.h>
#include <wx/hyperlink.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

// Every case first stores 7, a value none of them expects back, so a stored 0 for "" or "abc" was
// written by OK and is not left over. The typed text is taken as far as its leading digits: "2x"
// gives 2, " 1" gives 1.
TEST(MaintenanceDialog, OkStoresTheLevelAsTypedAndCancelStoresNothing) {
  const struct {
    const char* typed;
    int stored;
  } cases[] = {{"2x", 2}, {"", 0}, {" 1", 1}, {"abc", 0}};
  for (const auto& c : cases) {
    WriteIntSettingByKey(7, kDebugModeSetting);
    CMaintenanceDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetLevelEdit()->GetValue(), "7");
    dialog.GetLevelEdit()->ChangeValue(c.typed);
    gui_test::Click(dialog.FindWindow(wxID_OK));
    EXPECT_EQ(ReadIntSettingByKey(kDebugModeSetting), c.stored) << c.typed;
  }
  // For Cancel the stored 1 and the typed 2 differ, so a write by mistake would show.
  WriteIntSettingByKey(1, kDebugModeSetting);
  CMaintenanceDialog dialog(nullptr);
  dialog.Show();
  gui_test::SaveScreenshot(&dialog, "maintenance");
  dialog.GetLevelEdit()->ChangeValue("2");
  gui_test::Click(dialog.FindWindow(wxID_CANCEL));
  EXPECT_EQ(ReadIntSettingByKey(kDebugModeSetting), 1);
}

// F1 asks for the dialog's own page (template 383), not the contents.
TEST(MaintenanceDialog, F1AsksForItsOwnPage) {
  CMaintenanceDialog dialog(nullptr);
  dialog.Show();
  std::vector<uint32_t> asked;
  // The handler holds a reference to the local list, so it is taken out again below before the
  // list goes away.
  SetHelpRequestHandler([&](uint32_t id) { asked.push_back(id); });
  wxKeyEvent f1(wxEVT_CHAR_HOOK);
  f1.m_keyCode = WXK_F1;
  dialog.ProcessWindowEvent(f1);
  SetHelpRequestHandler({});
  EXPECT_EQ(asked, std::vector<uint32_t>{DialogHelpId(IDD_MAINTENANCE)});
}

TEST(MaintenanceDialog, TheLinkOpensTheDataFolder) {
  const fs::path bin = gui_test::TempRoot() / "opener-bin";
  const fs::path record = gui_test::TempRoot() / "opened.txt";
  fs::create_directories(bin);
  // The script writes to a ".part" file and then renames it, so once the record exists it is
  // complete.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '"
                                  << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Copied into a string, because the setenv below may invalidate the pointer getenv returns.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

  CMaintenanceDialog dialog(nullptr);
  wxHyperlinkEvent click(dialog.GetFolderLink(), IDC_MAINTENANCE_OPEN_FOLDER, "file:///");
  dialog.GetFolderLink()->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(gui_test::WaitFor([&] { return fs::exists(record); }));
  std::ifstream in(record);
  std::string opened;
  std::getline(in, opened);
  EXPECT_EQ(opened, GetAppDataFolder());
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
