// Where the program's windows come up again, as the window manager frames them: the help
// window opens at the place and size it had when it was closed, opening after opening
// (it does not grow by a few pixels each time); and a broadcast editor opened while
// another one is open is cascaded from it, one title bar down and right, so that the one
// beneath stays in sight, and starts again at the screen's top left corner where the next
// step would reach past the screen.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
#include "tests/Quillora/gui/app/desktop/SavedAutoresponder.h"

namespace {

using namespace desktop;

constexpr const char* kHelp = "Quillora Help";
constexpr const char* kNewEditor = "Untitled - Message \\(Html\\)";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

std::string Describe(const Rect& rect) {
  return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " + std::to_string(rect.x) + "," +
         std::to_string(rect.y);
}

// The help as asked for in the Options (Alt+O in the main window, then F1): a dialog
// framed without a border to drag is the last window the window manager framed before
// the help. The Options and the help window; 0 for one that did not come.
struct HelpFromTheOptions {
  Window options = 0;
  Window help = 0;
};

HelpFromTheOptions OpenTheHelp(const Desktop& screen, pid_t program) {
  HelpFromTheOptions opened;
  const Window main = MainWindow(screen, program);
  if (main == 0 || !screen.Activate(main)) return opened;
  opened.options = screen.OpenWindow(program, "^Options$", [&] { screen.Key("alt+o"); });
  if (opened.options == 0 || !screen.Activate(opened.options)) return opened;
  opened.help = screen.OpenWindow(program, kHelp, [&] { screen.Key("F1"); });
  return opened;
}

void CloseTheHelp(const Desktop& screen, pid_t program, const HelpFromTheOptions& opened) {
  ASSERT_TRUE(screen.EndWindow(program, opened.help, kHelp, "alt+F4"));
  ASSERT_TRUE(screen.EndWindow(program, opened.options, "^Options$", "Escape"));
}

TEST(TheHelpWindow, OpensAgainWhereAndAsLargeAsItWasClosed) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);
  Child program = StartProgram(screen, folders);
  ASSERT_NE(ActiveMainWindow(screen, program.Pid()), 0u) << folders.LogText();

  // Its first opening, at the size it has by itself; then the person makes it another size.
  HelpFromTheOptions opened = OpenTheHelp(screen, program.Pid());
  ASSERT_NE(opened.help, 0u) << "no help: see the screenshot " << screen.Screenshot(ShotName("no-help"));
  screen.ResizeClient(opened.help, 620, 430);
  ASSERT_TRUE(WaitUntil([&] {
    const Rect client = screen.Info(opened.help).rect;
    return client.width == 620 && client.height == 430;
  })) << "the help did not take the size: " << Describe(screen.Info(opened.help).rect);
  const Rect closedAt = screen.Frame(opened.help);

  for (int opening = 2; opening <= 5; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    CloseTheHelp(screen, program.Pid(), opened);
    opened = OpenTheHelp(screen, program.Pid());
    ASSERT_NE(opened.help, 0u) << "no help: see the screenshot " << screen.Screenshot(ShotName("no-help"));
    // The toolkit may show a new window first at a size of its own: the place counts once
    // the window manager has answered, within a minute.
    Rect frame;
    EXPECT_TRUE(WaitUntil([&] { return (frame = screen.Frame(opened.help)) == closedAt; }, 60s))
        << "closed as " << Describe(closedAt) << ", opened as " << Describe(frame) << ": see the screenshot "
        << screen.Screenshot(ShotName("opening-" + std::to_string(opening)));
  }
  ExpectSoundWindows(screen, program.Pid(), "help-reopened");
  CloseTheHelp(screen, program.Pid(), opened);
  ExpectOrderlyEnd(program);
}

// The editors' kept place (the frame's, as the program stores it) before the start, and
// whether the second editor is expected back at the screen's corner.
struct KeptPlace {
  std::string name;
  int left;
  int top;
  int width;
  int height;
  bool secondWraps;
};

void PrintTo(const KeptPlace& place, std::ostream* out) { *out << place.name; }

class BroadcastEditors : public testing::TestWithParam<KeptPlace> {};

// New → Broadcast Message, then Alt+U twice in the main window: three drafts, each
// cascaded from the one opened before it.
TEST_P(BroadcastEditors, OpenCascadedFromTheLastOneOpen) {
  const KeptPlace& kept = GetParam();
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneSavedAutoresponder(folders));  // Alt+U writes to autoresponders
  folders.SetSetting("Message Editor", "Left", std::to_string(kept.left));
  folders.SetSetting("Message Editor", "Top", std::to_string(kept.top));
  folders.SetSetting("Message Editor", "Width", std::to_string(kept.width));
  folders.SetSetting("Message Editor", "Height", std::to_string(kept.height));
  Child program = StartProgram(screen, folders);

  const Window chooser = OpenTheNewChooser(screen, program.Pid());
  ASSERT_NE(chooser, 0u) << "no New chooser: see the screenshot " << screen.Screenshot(ShotName("no-chooser"));
  ASSERT_TRUE(screen.Activate(chooser));
  const Window first = screen.OpenWindow(program.Pid(), kNewEditor, [&] { screen.Key("End Return"); });
  ASSERT_NE(first, 0u) << "New, Broadcast opened no editor";
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), "^New$"));

  // The first one at the kept place, framed by the window manager.
  Rect firstFrame;
  ASSERT_TRUE(WaitUntil([&] {
    firstFrame = screen.Frame(first);
    return firstFrame.x == kept.left && firstFrame.y == kept.top && firstFrame.y < screen.Info(first).rect.y;
  })) << "the first editor is not at the kept place: " << Describe(firstFrame);

  std::vector<Window> editors{first};
  for (int n = 2; n <= 3; ++n) {
    SCOPED_TRACE("editor " + std::to_string(n));
    const Window last = editors.back();
    const Rect lastFrame = screen.Frame(last);
    const int titleBar = screen.Info(last).rect.y - lastFrame.y;
    Rect expected{lastFrame.x + titleBar, lastFrame.y + titleBar, lastFrame.width, lastFrame.height};
    const bool wraps = expected.x + expected.width > kScreenWidth || expected.y + expected.height > kScreenHeight;
    if (n == 2) {
      ASSERT_EQ(wraps, kept.secondWraps) << "the kept place does not set up the case";
    }
    if (wraps) expected = {0, 0, lastFrame.width, lastFrame.height};

    const Window main = MainWindow(screen, program.Pid());
    ASSERT_TRUE(main != 0 && screen.Activate(main));
    const Window next = screen.OpenWindow(program.Pid(), kNewEditor, [&] { screen.Key("alt+u"); });
    ASSERT_NE(next, 0u) << "Alt+U opened no editor: see the screenshot " << screen.Screenshot(ShotName("no-editor"));
    Rect frame;
    EXPECT_TRUE(WaitUntil([&] { return (frame = screen.Frame(next)) == expected; }, 60s))
        << "the last editor's frame is " << Describe(lastFrame) << ", the new one's " << Describe(frame)
        << ", not " << Describe(expected) << ": see the screenshot "
        << screen.Screenshot(ShotName("editor-" + std::to_string(n)));
    EXPECT_TRUE(screen.Info(last).viewable) << "the editor before it went";
    editors.push_back(next);
  }
  ExpectSoundWindows(screen, program.Pid(), "three-editors");
  ExpectOrderlyEnd(program);
}

const KeptPlace kKeptPlaces[] = {
    {"FromTheKeptPlace", 120, 90, 820, 560, false},
    // Its bottom edge a little above the screen's: the next one down would reach past it.
    {"BackToTheCornerAtTheScreensEdge", 300, 450, 820, 560, true},
};

INSTANTIATE_TEST_SUITE_P(EveryKeptPlace, BroadcastEditors, testing::ValuesIn(kKeptPlaces),
                         [](const testing::TestParamInfo<KeptPlace>& row) { return row.param.name; });

}  // namespace
