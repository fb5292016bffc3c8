// The autoresponder list as a person uses it with the mouse and the keys: a double click
// (made again when a loaded machine turned it into two single clicks) and Enter open the
// autoresponder's properties, the list's menu switches it to the List
// display, and Delete, once confirmed, removes the autoresponder with its files. The
// properties stay above the main window while a file chooser of theirs is open and
// through the import of a real file that follows, and still take Escape after it.

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

constexpr const char* kSheet = kAutoresponderSheet;

// A double click of the toolkit is made again when no window came in this time: two
// clicks that reached the toolkit as two single clicks open nothing, and one that opened
// the properties has shown them long before.
constexpr auto kDoubleClickAgain = 45s;

// No window other than its own lies over the window.
void ExpectOnTop(const Desktop& screen, Window window, const std::string& when) {
  std::string over;
  for (const std::string& name : screen.WindowsOver(window, true)) over += " \"" + name + "\"";
  EXPECT_TRUE(over.empty()) << when << " the properties lie under" << over;
}

// Opens the properties sheet by the action (keys, or a double click that is made again
// when the toolkit took it for two single clicks) and closes it again by Escape.
void ExpectTheSheetOpens(const Desktop& screen, pid_t program, const std::string& step,
                         const std::function<void()>& action, std::chrono::milliseconds retryAfter = 0s) {
  const Window sheet = screen.OpenWindow(program, kSheet, action, 240s, retryAfter);
  ASSERT_NE(sheet, 0u) << step << ": no properties: see the screenshot " << screen.Screenshot(ShotName(step));
  ExpectSoundWindows(screen, program, step);
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitForNoWindow(program, kSheet)) << step;
}

// One autoresponder and no servers: the program starts without a pass of its own.
bool SeedOneAutoresponder(const ProgramFolders& folders) {
  if (!SeedAutoresponder(folders, 1, 1, "Answer", "Thanks.")) return false;
  SetUpWithoutAStartPass(folders);
  return true;
}

TEST(TheAutoresponderList, AnswersDoubleClickEnterItsViewMenuAndDelete) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneAutoresponder(folders));
  ASSERT_TRUE(fs::exists(folders.DataFolder() / "1.RUL"));

  Child program = StartProgram(screen, folders);
  const Window window = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(window, 0u) << folders.LogText();
  Rect list;
  Rect item;
  ASSERT_TRUE(WaitUntil([&] {
    list = AutoresponderListArea(screen, window);
    item = screen.InkWithin(window, list);
    return item.width > 0;
  })) << "the list shows no autoresponder: see the screenshot";
  // Large icons: the label under its icon.
  EXPECT_GT(item.height, item.width / 2);

  ExpectTheSheetOpens(screen, program.Pid(), "double-click", [&] {
    screen.Click(window, item.x + item.width / 2, item.y + item.height / 4, 2);
  }, kDoubleClickAgain);

  ASSERT_TRUE(screen.Activate(window));
  ExpectTheSheetOpens(screen, program.Pid(), "enter", [&] { screen.Key("Return"); });

  // The menu of the list's empty space: View, List. (The toolkit keeps pop-ups of its own
  // mapped: the menus are the ones that come and go.)
  ASSERT_TRUE(screen.Activate(window));
  const size_t popupsBefore = screen.Popups().size();
  screen.Click(window, list.x + list.width - 30, list.y + list.height - 30, 1, 3);
  ASSERT_TRUE(WaitUntil([&] { return screen.Popups().size() > popupsBefore; })) << "no menu came";
  screen.Key("v");
  ASSERT_TRUE(WaitUntil([&] { return screen.Popups().size() > popupsBefore + 1; })) << "the View menu did not open";
  screen.Key("l");
  ASSERT_TRUE(WaitUntil([&] { return screen.Popups().size() <= popupsBefore; })) << "the menu stayed";
  Rect listed;
  EXPECT_TRUE(WaitUntil([&] {
    listed = screen.InkWithin(window, list);
    return listed.width > 0 && listed.width > 2 * listed.height;
  })) << "the list did not change to the List display";
  ExpectSoundWindows(screen, program.Pid(), "view-list");

  // Delete, and a click on Yes.
  screen.Click(window, listed.x + listed.width / 2, listed.y + listed.height / 2);
  screen.Key("Delete");
  const Window question = WaitForProgramBox(screen, program.Pid());
  ASSERT_NE(question, 0u) << "Delete asked nothing";
  ExpectSoundWindows(screen, program.Pid(), "delete-question");
  // Yes, the right of the two buttons at the foot of the box (No is the default).
  const WindowInfo box = screen.Info(question);
  screen.Click(question, box.rect.width * 3 / 4, box.rect.height - 18);
  // Where the item was is white (an empty list says so in its middle).
  EXPECT_TRUE(WaitUntil([&] { return screen.InkWithin(window, listed).width == 0; }))
      << "the autoresponder is still shown";
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(folders.DataFolder() / "1.RUL"); }))
      << "the autoresponder's files are still there";

  ExpectOrderlyEnd(program);
  EXPECT_EQ(folders.Setting("Layout", "View"), "3") << "the List display was not kept";
}

TEST(TheAutoresponderSheet, StaysAboveTheMainWindowWhileItsFileChooserIsOpen) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneAutoresponder(folders));

  Child program = StartProgram(screen, folders);
  const Window window = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(window, 0u) << folders.LogText();
  const Window sheet = OpenAutoresponder(screen, program.Pid(), window, "Home");
  ASSERT_NE(sheet, 0u) << "no properties: see the screenshot " << screen.Screenshot(ShotName("no-sheet"));
  ASSERT_TRUE(screen.Activate(sheet));

  // General, Mail Servers, Response, Prospects: Import..., from a text file, opens the
  // chooser (the question before it has the same title).
  for (int page = 0; page < 3; ++page) screen.Key("ctrl+Next");
  screen.Key("alt+i");
  const Window question = screen.WaitForWindow(program.Pid(), "^Import$", 120s);
  ASSERT_NE(question, 0u) << "Import asked nothing: see the screenshot " << screen.Screenshot("sheet-no-import");
  screen.Key("alt+t");
  screen.Key("Return");
  Window chooser = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (const WindowInfo& shown : screen.Find(program.Pid(), "^Import$"))
      if (shown.id != question) chooser = shown.id;
    return chooser != 0;
  }, 120s)) << "no file chooser came: see the screenshot " << screen.Screenshot("sheet-no-chooser");
  ExpectSoundWindows(screen, program.Pid(), "sheet-file-chooser");
  ExpectOnTop(screen, sheet, "while the chooser is open");

  // A real file: the question about a header row, then the columns, where Import with no
  // address column mapped is refused by a box. That box comes after the import's wait
  // window has gone, when the window manager has no active window of the program to
  // give it: it still belongs to the columns dialog, not to the main window, which
  // would then come up over the properties with it.
  const fs::path prospects = folders.Root() / "prospects.txt";
  std::ofstream(prospects) << "Name\tEmail\nAnn\tann@example.com\n";
  screen.Key("ctrl+l");
  screen.Type(prospects.string());
  // The location box may offer a completion of what was typed, and a Return then only
  // takes that: Return again while the chooser stays open.
  for (int press = 0; press < 3 && !screen.Find(program.Pid(), "^Import$").empty(); ++press) {
    screen.Key("Return");
    screen.WaitForNoWindow(program.Pid(), "^Import$", 60s);
  }
  ASSERT_NE(WaitForProgramBox(screen, program.Pid()), 0u)
      << "the file brought no question: see the screenshot " << screen.Screenshot("sheet-no-header-question");
  screen.Key("Return");  // Yes: the first row names the columns
  Window columns = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (const WindowInfo& shown : screen.Find(program.Pid(), "^Import$"))
      if (shown.id != question && shown.id != chooser) columns = shown.id;
    return columns != 0;
  }, 120s)) << "no columns dialog: see the screenshot " << screen.Screenshot("sheet-no-columns");
  ASSERT_TRUE(screen.Activate(columns));
  screen.Key("alt+i");
  const Window refusal = WaitForProgramBox(screen, program.Pid());
  ASSERT_NE(refusal, 0u) << "Import with no address column went through: see the screenshot "
                         << screen.Screenshot("sheet-no-refusal");
  ExpectSoundWindows(screen, program.Pid(), "sheet-import-refused");
  EXPECT_NE(screen.Info(refusal).transientFor, MainWindow(screen, program.Pid())) << "the box belongs to the main window";
  ExpectOnTop(screen, sheet, "with the box after the import's wait window");
  screen.Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return ProgramBox(screen, program.Pid()) == 0; }, 120s)) << "the box stayed";
  ASSERT_TRUE(screen.Activate(columns));
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), "^Import$"));
  ExpectSoundWindows(screen, program.Pid(), "sheet-after-import");
  ExpectOnTop(screen, sheet, "after the import");
  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kSheet))
      << "the properties stayed: see the screenshot " << screen.Screenshot("sheet-stayed");
  ExpectOrderlyEnd(program);
}

}  // namespace
