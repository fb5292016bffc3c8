// A web page of the program (a message editor's HTML body, a help page) that another window
// covered is drawn again once it is uncovered, as a person sees the windows of a desktop
// whose window manager keeps no copy of them: the main window is moved over a white part
// of the page and back, and the part must be white again, not the grey of a window that
// did not draw. The program is started with the environment a person's desktop gives it,
// nothing added for the web engine.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
#include "tests/Quillora/gui/app/desktop/SavedAutoresponder.h"

namespace {

using namespace desktop;

// Waits until the area of the window is all white; false when it did not become so.
bool TurnsWhite(const Desktop& screen, Window window, const Rect& area) {
  return WaitUntil([&] { return screen.InkWithin(window, area).width == 0; }, 60s);
}

// Moves the main window over the area of the window (its frame's corner to the area's)
// and back to where it was, and expects the page to draw the area white again.
void ExpectDrawnAgain(const Desktop& screen, Window main, Window window, const Rect& area, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(TurnsWhite(screen, window, area)) << "the page was never white there: see the screenshot "
                                                << screen.Screenshot(ShotName(what + "-before"));
  // The main window's frame goes a little left of and above the area, so that its client
  // area covers the area's corner whatever the frame's borders.
  const Rect home = screen.Frame(main), page = screen.Info(window).rect;
  const Rect onScreen{page.x + area.x, page.y + area.y, area.width, area.height};
  ASSERT_TRUE(screen.Activate(main));
  ASSERT_TRUE(screen.Move(main, onScreen.x - 60, onScreen.y - 60));
  const Rect covering = screen.Info(main).rect;
  ASSERT_TRUE(covering.Overlaps(onScreen)) << "the main window at " << covering.x << "," << covering.y << " "
                                           << covering.width << "x" << covering.height << " missed the area at "
                                           << onScreen.x << "," << onScreen.y;
  ASSERT_TRUE(screen.Move(main, home.x, home.y));
  EXPECT_TRUE(TurnsWhite(screen, window, area)) << "the uncovered part was not drawn again: see the screenshot "
                                                << screen.Screenshot(ShotName(what + "-after"));
}

TEST(AnUncoveredPage, IsDrawnAgain) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneSavedAutoresponder(folders));  // a broadcast draft needs one
  Child program = StartProgram(screen, folders);
  const Window main = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(main, 0u) << folders.LogText();

  // A new draft's empty body is white from edge to edge.
  const Window editor =
      screen.OpenWindow(program.Pid(), "Untitled - Message \\(Html\\)", [&] { screen.Key("alt+u"); });
  ASSERT_NE(editor, 0u) << "Alt+U opened no editor";
  const std::vector<Rect> boxes = EditorBoxes(screen, editor, 4);
  ASSERT_FALSE(boxes.empty()) << "the editor's boxes did not show";
  const Rect body = boxes.back();
  ExpectDrawnAgain(screen, main, editor, {body.x + 10, body.y + 10, body.width / 2, body.height / 2}, "editor");

  // The help page's right margin, below the tool bar, is white down to its foot.
  ASSERT_TRUE(screen.Activate(main));
  const Window help = screen.OpenWindow(program.Pid(), "Quillora Help", [&] { screen.Key("F1"); });
  ASSERT_NE(help, 0u) << "F1 opened no help";
  const int margin = screen.Info(help).rect.width - 12;
  std::vector<Rect> runs;
  ASSERT_TRUE(WaitUntil([&] { return !(runs = screen.WhiteRuns(help, margin, 100)).empty(); }, 60s))
      << "the help page did not show: see the screenshot " << screen.Screenshot(ShotName("no-help-page"));
  const Rect page = runs.back();
  ExpectDrawnAgain(screen, main, help, {margin - 8, page.y + 4, 8, page.height - 8}, "help");

  ExpectOrderlyEnd(program);
}

}  // namespace
