// Backup/Restore as a person uses it: Restore... of a zip that holds no backup (one
// hello.txt), confirmed with Yes, is refused with a box; every data file keeps every
// byte (the settings file every line), and behind the box the main window draws what it
// shows (a part of it laid bare while the box is up is drawn again, not left black).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
#include "tests/Quillora/gui/archive/ArchiveTestSupport.h"

namespace {

using namespace desktop;

// What the data folder holds but the event log and the settings file, which the program
// writes to as it goes.
std::map<std::string, std::string> DataFiles(const ProgramFolders& folders) {
  std::map<std::string, std::string> files = archive_test::Snapshot(folders.DataFolder());
  files.erase(folders.LogFile().filename().string());
  files.erase(folders.SettingsFile().filename().string());
  return files;
}

// The lines of the settings file that are gone (the program adds and changes its own as
// it goes; a settings file made anew would lose the servers and much else).
std::vector<std::string> LostSettings(const std::string& before, const ProgramFolders& folders) {
  const std::string now = archive_test::ReadFile(folders.SettingsFile());
  std::vector<std::string> lost;
  for (size_t at = 0; at < before.size();) {
    const size_t end = std::min(before.find('\n', at), before.size());
    const std::string line = before.substr(at, end - at + 1);
    if (now.find(line) == std::string::npos && line.find("ShowWaitDetails") == std::string::npos) lost.push_back(line);
    at = end + 1;
  }
  return lost;
}

// A part of the main window's list that shows nothing but its white (relative to the
// window): the foot of the tallest white run near its right edge. Empty when none shows.
// (Read where it is used: the window's layout may still change after it first shows.)
Rect BlankListCorner(const Desktop& screen, Window window) {
  const int right = screen.Info(window).rect.width - 20;
  Rect list;
  for (const Rect& run : screen.WhiteRuns(window, right, 100))
    if (run.height > list.height) list = run;
  if (list.height == 0) return {};
  const Rect corner{right - 40, list.y + list.height - 50, 40, 40};
  return screen.InkWithin(window, corner).width == 0 ? corner : Rect{};
}

// Whether a window of the program other than the main window lies over the part of it.
bool Covered(const Desktop& screen, pid_t program, Window window, const Rect& part) {
  const Rect main = screen.Info(window).rect;
  const Rect onScreen{main.x + part.x, main.y + part.y, part.width, part.height};
  for (const WindowInfo& other : screen.Windows())
    if (other.viewable && other.id != window && other.pid == program && other.rect.Overlaps(onScreen)) return true;
  return false;
}

TEST(ARestoreOfAZipThatHoldsNoBackup, IsRefusedAndTheDataAndTheMainWindowStay) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedAutoresponder(folders, 1, 1, "Answer", "Thanks."));
  SetUpWithoutAStartPass(folders);
  const fs::path hello = folders.Root() / "hello.zip";
  archive_test::MakeZip(hello, {{"file", "hello.txt", "hello"}});

  Child program = StartProgram(screen, folders);
  const Window window = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(window, 0u) << folders.LogText();
  ASSERT_TRUE(WaitUntil([&] { return BlankListCorner(screen, window).width > 0; }))
      << "the main window shows no list: see the screenshot " << screen.Screenshot("restore-no-list");

  const auto data = DataFiles(folders);
  ASSERT_TRUE(data.contains("LISTS.CST"));
  const std::string settings = archive_test::ReadFile(folders.SettingsFile());
  ASSERT_NE(settings.find("InAddress=127.0.0.1"), std::string::npos) << settings;

  // Backup (Alt+K), Restore... (Alt+R), the zip typed into the chooser.
  const Window archives = screen.OpenWindow(program.Pid(), "Backup/Restore", [&] { screen.Key("alt+k"); });
  ASSERT_NE(archives, 0u) << "Alt+K opened nothing: see the screenshot " << screen.Screenshot("restore-no-dialog");
  ASSERT_TRUE(screen.Activate(archives));
  ASSERT_NE(screen.OpenWindow(program.Pid(), "Open an archive", [&] { screen.Key("alt+r"); }), 0u)
      << "no chooser: see the screenshot " << screen.Screenshot("restore-no-chooser");
  screen.Key("ctrl+l");
  screen.Type(hello.string());
  // The location box may offer a completion of what was typed, and a Return then only
  // takes that: Return again while the chooser stays open.
  for (int press = 0; press < 3 && !screen.Find(program.Pid(), "Open an archive").empty(); ++press) {
    screen.Key("Return");
    screen.WaitForNoWindow(program.Pid(), "Open an archive", 60s);
  }
  const Window question = WaitForProgramBox(screen, program.Pid());
  ASSERT_NE(question, 0u) << "no question: see the screenshot " << screen.Screenshot("restore-no-question");
  ExpectSoundWindows(screen, program.Pid(), "question");
  ASSERT_TRUE(screen.Activate(question));
  screen.Key("alt+y");

  Window refusal = 0;
  ASSERT_TRUE(WaitUntil([&] {
    refusal = ProgramBox(screen, program.Pid());
    return refusal != 0 && refusal != question;
  }, 120s)) << "the restore said nothing: see the screenshot " << screen.Screenshot("restore-no-box") << "\n"
            << folders.LogText();
  // Behind the box the main window shows its list, and draws: a blank corner of the list,
  // laid bare again, is white.
  Rect corner;
  ASSERT_TRUE(WaitUntil([&] {
    corner = BlankListCorner(screen, window);
    return corner.width > 0 && !Covered(screen, program.Pid(), window, corner);
  }, 120s)) << "behind the box the main window shows no list, or a window lies over it: see the screenshot "
           << screen.Screenshot("restore-no-list-behind");
  screen.LayBare(window, corner);
  EXPECT_TRUE(WaitUntil([&] { return screen.InkWithin(window, corner).width == 0; }, 120s))
      << "the main window does not draw behind the box: see the screenshot " << screen.Screenshot("restore-undrawn");
  ExpectSoundWindows(screen, program.Pid(), "refused");
  EXPECT_EQ(DataFiles(folders), data) << "the data folder changed";
  EXPECT_EQ(LostSettings(settings, folders), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(folders.DataFolder() / "1.RUL")) << "the autoresponder's files are gone";

  ASSERT_TRUE(screen.Activate(refusal));
  screen.Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return ProgramBox(screen, program.Pid()) == 0; }));
  ASSERT_TRUE(screen.EndWindow(program.Pid(), archives, "Backup/Restore", "Escape"));
  // The program's own end writes its tables and settings; what they hold is still ours.
  ExpectOrderlyEnd(program);
  EXPECT_NE(archive_test::ReadFile(folders.DataFolder() / "LISTS.CST").find("Offers"), std::string::npos);
  EXPECT_EQ(folders.Setting("MailServers", "InAddress"), "127.0.0.1");
}

}  // namespace
