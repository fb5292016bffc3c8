// No window hides one that blocks it, as a person meets them: the event viewer opened by
// the options' "View Log..." works while the options wait (its Show All loads the log, its
// close box closes it, and the options are still there to be answered), so does the help
// window that F1 opens from them, and the question
// that closing the main window asks while a message editor is open lies above the editor
// and takes the keys.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
#include "tests/Quillora/gui/app/desktop/TaskBarClose.h"

namespace {

using namespace desktop;

// A click on the close button at the right end of the window's title bar.
void ClickTheCloseBox(const Desktop& screen, Window window) {
  screen.Click(window, screen.Info(window).rect.width - 8, -10);
}

TEST(ViewLogFromTheOptions, OpensAViewerThatWorksWhileTheOptionsWait) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);
  {
    // Lines that Show All is to load: written as the program writes them.
    std::ofstream log(folders.LogFile(), std::ios::app);
    for (int i = 0; i < 5; ++i)
      log << "Tue Dec 16 08:44:0" << i << " 2025        [INFO]        A line of an earlier run " << i << "\n";
  }

  Child program = StartProgram(screen, folders);
  ASSERT_NE(ActiveMainWindow(screen, program.Pid()), 0u) << folders.LogText();
  screen.Key("alt+o");
  const Window options = screen.WaitForWindow(program.Pid(), "Options");
  ASSERT_NE(options, 0u) << "no Options";
  ASSERT_TRUE(screen.Activate(options));
  screen.Key("ctrl+Page_Down ctrl+Page_Down");  // the Other page
  screen.Key("alt+v");
  const Window viewer = screen.WaitForWindow(program.Pid(), "Event Viewer");
  ASSERT_NE(viewer, 0u) << "View Log... opened nothing";
  ASSERT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == viewer; })) << "the viewer does not take the keys";
  ExpectSoundWindows(screen, program.Pid(), "viewer-over-options");

  // Show All, the first button of the viewer's tool bar, fills the list below the bar.
  const Rect shown = screen.Info(viewer).rect;
  const Rect list{10, 60, shown.width - 20, shown.height - 70};
  ASSERT_EQ(screen.InkWithin(viewer, list).width, 0) << "the viewer did not open empty";
  screen.Click(viewer, 40, 20);
  EXPECT_TRUE(WaitUntil([&] { return screen.InkWithin(viewer, list).width > 0; }))
      << "Show All did nothing while the options were open";
  ExpectSoundWindows(screen, program.Pid(), "viewer-show-all");

  // Its close box closes it, and the options are still there and answer Esc.
  ClickTheCloseBox(screen, viewer);
  EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), "Event Viewer")) << "the close box did nothing";
  ASSERT_FALSE(screen.Find(program.Pid(), "Options").empty()) << "the options went with the viewer";
  EXPECT_TRUE(screen.Info(options).modal) << "the options no longer wait as a modal dialog";
  ExpectSoundWindows(screen, program.Pid(), "options-again");
  ASSERT_TRUE(screen.Activate(options));
  screen.Key("Escape");
  EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), "Options")) << "the options did not take Esc";
  ExpectOrderlyEnd(program);
}

// F1 in the options opens the help page beside them: it takes the keys, its close box
// closes it, and the options wait on as before.
TEST(HelpFromTheOptions, OpensAHelpWindowThatWorksWhileTheOptionsWait) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);

  Child program = StartProgram(screen, folders);
  ASSERT_NE(ActiveMainWindow(screen, program.Pid()), 0u) << folders.LogText();
  screen.Key("alt+o");
  const Window options = screen.WaitForWindow(program.Pid(), "Options");
  ASSERT_NE(options, 0u) << "no Options";
  ASSERT_TRUE(screen.Activate(options));
  screen.Key("F1");
  const Window help = screen.WaitForWindow(program.Pid(), "Quillora Help");
  ASSERT_NE(help, 0u) << "F1 opened no help";
  EXPECT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == help; })) << "the help window does not take the keys";
  // The page drawn: text on the white below the tool bar (grey until the page loads).
  EXPECT_TRUE(WaitUntil([&] {
    const Rect shown = screen.Info(help).rect;
    const std::vector<Rect> page = screen.WhiteRuns(help, 5, 100);
    return !page.empty() && screen.InkWithin(help, {5, page[0].y, shown.width - 30, page[0].height}).width > 0;
  })) << "the help page did not show";
  ExpectSoundWindows(screen, program.Pid(), "help-over-options");

  ClickTheCloseBox(screen, help);
  EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), "Quillora Help")) << "the close box did nothing";
  EXPECT_TRUE(WaitUntil([&] { return screen.Info(options).modal; })) << "the options no longer wait as a modal dialog";
  ASSERT_TRUE(screen.Activate(options));
  screen.Key("Escape");
  EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), "Options")) << "the options did not take Esc";
  ExpectOrderlyEnd(program);
}

TEST(ClosingTheMainWindow, AsksAboveAnOpenMessageEditor) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);

  Child program = StartProgram(screen, folders);
  const Window main = WaitForMainWindow(screen, program.Pid());
  const Window chooser = OpenTheNewChooser(screen, program.Pid());
  ASSERT_NE(chooser, 0u) << "no New chooser";
  screen.Key("End Return");  // the broadcast, the last kind offered
  const Window editor = screen.WaitForWindow(program.Pid(), "Untitled - Message \\(Html\\)", 120s);
  ASSERT_NE(editor, 0u) << "no message editor";
  ASSERT_FALSE(EditorBoxes(screen, editor, 4).empty()) << "the editor's boxes did not show";
  ASSERT_TRUE(screen.Info(editor).rect.Overlaps(screen.Info(main).rect));

  ASSERT_TRUE(CloseFromTheTaskBar(screen, main));
  const Window question = WaitForProgramBox(screen, program.Pid());
  ASSERT_NE(question, 0u) << "closing asked nothing";
  EXPECT_TRUE(WaitUntil([&] { return !screen.IsCovered(question); }, 120s))
      << "the question lies under another window";
  EXPECT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == question; }, 120s)) << "the question does not take keys";
  // Its text drawn (the box is white until then).
  EXPECT_TRUE(WaitUntil([&] {
    const Rect box = screen.Info(question).rect;
    return screen.InkWithin(question, {0, 0, box.width, box.height}).width > 0;
  }));
  ExpectSoundWindows(screen, program.Pid(), "close-question");

  // Esc answers No: everything stays.
  screen.Key("Escape");
  EXPECT_TRUE(WaitUntil([&] { return ProgramBox(screen, program.Pid()) == 0; }));
  EXPECT_TRUE(program.Running());
  EXPECT_NE(MainWindow(screen, program.Pid()), 0u);
  EXPECT_TRUE(screen.Info(editor).viewable);
  ExpectOrderlyEnd(program);
}

}  // namespace
