// Where the main window comes back, as the window manager shows it: moved by the person
// with the window manager, it opens at that place at the next start and stays there start
// after start (its frame does not creep down by a title bar each run), also after a first
// start whose set-up wizard checked the mailbox (its wait window and box came and went); maximised at the
// end, it comes back maximised, and un-maximising it gives the last normal place and size,
// also when it was maximised in a fresh folder before it was ever moved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

// After the test framework: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace desktop;

// What the window manager says of the main window beyond the harness's client rectangle:
// the frame's outer corner and whether it is maximised both ways.
struct Placement {
  Rect client;
  int frameLeft = 0;
  int frameTop = 0;
  bool maximized = false;
};

std::vector<unsigned long> Longs(::Display* x, ::Window window, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 64, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const auto* first = reinterpret_cast<const unsigned long*>(data);
    items.assign(first, first + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

Placement PlacementOf(const Desktop& screen, Window window) {
  Placement placement;
  placement.client = screen.Info(window).rect;
  ::Display* x = XOpenDisplay(screen.DisplayName().c_str());
  if (x == nullptr) return placement;
  // left, right, top, bottom
  const std::vector<unsigned long> extents = Longs(x, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents.size() == 4) {
    placement.frameLeft = placement.client.x - static_cast<int>(extents[0]);
    placement.frameTop = placement.client.y - static_cast<int>(extents[2]);
  }
  int both = 0;
  for (unsigned long state : Longs(x, window, "_NET_WM_STATE", XA_ATOM)) {
    if (state == XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False) ||
        state == XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False))
      ++both;
  }
  placement.maximized = both == 2;
  XCloseDisplay(x);
  return placement;
}

std::string Describe(const Placement& placement) {
  return "frame at " + std::to_string(placement.frameLeft) + "," + std::to_string(placement.frameTop) + ", client " +
         std::to_string(placement.client.width) + "x" + std::to_string(placement.client.height) + " at " +
         std::to_string(placement.client.x) + "," + std::to_string(placement.client.y) +
         (placement.maximized ? ", maximised" : "");
}

// The window manager's own moves, as a person makes them by dragging: xdotool on the
// client window, which the window manager turns into a move of the frame.
void Xdotool(const Desktop& screen, const ProgramFolders& folders, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Child tool(argv, screen.Environment(), folders.Root() / "xdotool.log");
  int status = -1;
  ASSERT_TRUE(tool.WaitForExit(60s, &status));
  ASSERT_EQ(status, 0) << arguments[0];
}

// A double click on the title bar, which toggles maximised in the window manager.
void DoubleClickTheTitle(const Desktop& screen, Window window) {
  const Rect client = screen.Info(window).rect;
  screen.Click(window, client.width / 2, -8, 2);
}

// The main window of a new start once it is up, placed and mapped.
Window StartedMainWindow(const Desktop& screen, Child& program) {
  return ActiveMainWindow(screen, program.Pid());
}

TEST(TheMainWindow, OpensWhereThePersonLeftItStartAfterStart) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);

  {
    Child program = StartProgram(screen, folders);
    const Window window = StartedMainWindow(screen, program);
    ASSERT_NE(window, 0u);
    // A first start centres it on the screen.
    const Placement first = PlacementOf(screen, window);
    EXPECT_NEAR(first.client.x + first.client.width / 2, 1280 / 2, 4) << Describe(first);
    Xdotool(screen, folders, {"windowmove", std::to_string(window), "400", "150"});
    ASSERT_TRUE(WaitUntil([&] {
      const Placement moved = PlacementOf(screen, window);
      return moved.frameLeft == 400 && moved.frameTop == 150;
    })) << Describe(PlacementOf(screen, window));
    ExpectSoundWindows(screen, program.Pid(), "moved");
    ExpectOrderlyEnd(program);
  }
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    Child program = StartProgram(screen, folders);
    const Window window = StartedMainWindow(screen, program);
    ASSERT_NE(window, 0u);
    Placement placement;
    EXPECT_TRUE(WaitUntil([&] {
      placement = PlacementOf(screen, window);
      return placement.frameLeft == 400 && placement.frameTop == 150;
    }, 120s)) << Describe(placement);
    EXPECT_FALSE(placement.maximized);
    ExpectSoundWindows(screen, program.Pid(), "start-" + std::to_string(run));
    ExpectOrderlyEnd(program);
    EXPECT_EQ(folders.Setting("Layout", "Left"), "400");
    EXPECT_EQ(folders.Setting("Layout", "Top"), "150");
  }
}

// The first start: the wizard's servers typed in, Verify... against a real mailbox (a wait
// window, then the box that says it worked), Finish. Then the main window moved by the
// window manager keeps its frame's corner, not its client's, in the settings, and the
// next start's frame is where it was left.
TEST(TheMainWindow, KeepsItsFrameCornerAfterTheWizardCheckedTheMailbox) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  mail_peers::DovecotPop3 pop(false);
  ASSERT_TRUE(pop.Ready()) << pop.Log();
  ProgramFolders folders;
  folders.SetSetting("Service", "Pop3Port", std::to_string(pop.Port()));
  folders.SetSetting("Service", "SmtpPort", "1");
  {
    Child program = StartProgram(screen, folders);
    const auto wizardShown = [&] {
      for (const WindowInfo& shown : screen.Find(program.Pid(), ".*"))
        if (shown.dialog && shown.name != kProgramTitle) return shown.id;
      return Window{0};
    };
    Window wizard = 0;
    ASSERT_TRUE(WaitUntil([&] { return (wizard = wizardShown()) != 0; }, 180s)) << folders.LogText();
    const Window window = MainWindow(screen, program.Pid());
    ASSERT_NE(window, 0u) << "the wizard came without the main window";
    ASSERT_TRUE(screen.Activate(wizard));
    screen.Key("Return");  // Next
    const int column = screen.Info(wizard).rect.width * 2 / 3;
    std::vector<Rect> fields;
    ASSERT_TRUE(WaitUntil([&] { return (fields = screen.WhiteRuns(wizard, column)).size() >= 4; }))
        << "the servers page did not come: see the screenshot " << screen.Screenshot(ShotName("no-servers"));
    const std::string typed[] = {"127.0.0.1", mail_peers::DovecotPop3::kUser, mail_peers::DovecotPop3::kPassword,
                                 "127.0.0.1"};
    for (size_t i = 0; i < 4; ++i) {
      screen.Click(wizard, column, fields[i].y + fields[i].height / 2);
      screen.Type(typed[i]);
    }
    // Verify...: the box that says the mailbox answered, then Return to it.
    const Window box = screen.OpenWindow(program.Pid(), kProgramTitle, [&] { screen.Key("alt+e"); });
    ASSERT_NE(box, 0u) << "Verify... showed no box: see the screenshot " << screen.Screenshot(ShotName("no-box"));
    ExpectSoundWindows(screen, program.Pid(), "verified");
    ASSERT_TRUE(screen.Activate(box));
    screen.Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return ProgramBox(screen, program.Pid()) == 0; })) << "the box stayed";
    ASSERT_TRUE(screen.Activate(wizard));
    screen.Key("Return");  // Finish
    ASSERT_TRUE(WaitUntil([&] { return wizardShown() == 0; }, 180s))
        << "the wizard stayed: see the screenshot " << screen.Screenshot(ShotName("wizard-stayed"));
    EXPECT_EQ(folders.Setting("MailServers", "InAddress"), "127.0.0.1");

    Xdotool(screen, folders, {"windowmove", std::to_string(window), "400", "150"});
    Placement moved;
    ASSERT_TRUE(WaitUntil([&] {
      moved = PlacementOf(screen, window);
      return moved.frameLeft == 400 && moved.frameTop == 150;
    })) << Describe(moved);
    // A title bar lies between the frame's corner and the client's.
    ASSERT_GT(moved.client.y, moved.frameTop) << Describe(moved);
    ExpectSoundWindows(screen, program.Pid(), "moved");
    ExpectOrderlyEnd(program);
  }
  EXPECT_EQ(folders.Setting("Layout", "Left"), "400");
  EXPECT_EQ(folders.Setting("Layout", "Top"), "150");

  Child program = StartProgram(screen, folders);
  const Window window = StartedMainWindow(screen, program);
  ASSERT_NE(window, 0u) << folders.LogText();
  Placement placement;
  EXPECT_TRUE(WaitUntil([&] {
    placement = PlacementOf(screen, window);
    return placement.frameLeft == 400 && placement.frameTop == 150;
  })) << Describe(placement);
  ExpectSoundWindows(screen, program.Pid(), "next-start");
  ExpectOrderlyEnd(program);
  EXPECT_EQ(folders.Setting("Layout", "Left"), "400");
  EXPECT_EQ(folders.Setting("Layout", "Top"), "150");
}

// Maximised at the end of a run: maximised at the next start (and the next, which keeps
// the stored normal place), and un-maximised it takes the last normal place and size: the
// stored one after a move and resize, the default size in a folder where it was never
// anything but maximised.
TEST(TheMainWindow, ComesBackMaximisedAndUnmaximisesToItsLastNormalPlace) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  struct Case {
    const char* name;
    bool movedFirst;
  };
  for (const Case& c : {Case{"fresh", false}, Case{"moved", true}}) {
    SCOPED_TRACE(c.name);
    ProgramFolders folders;
    SetUpWithoutAStartPass(folders);
    Placement normal;
    std::vector<std::string> stored;
    const auto layout = [&folders] {
      std::vector<std::string> values;
      for (const char* key : {"Left", "Top", "Width", "Height"}) values.push_back(folders.Setting("Layout", key));
      return values;
    };
    {
      Child program = StartProgram(screen, folders);
      const Window window = StartedMainWindow(screen, program);
      ASSERT_NE(window, 0u);
      if (c.movedFirst) {
        Xdotool(screen, folders, {"windowsize", std::to_string(window), "700", "480"});
        Xdotool(screen, folders, {"windowmove", std::to_string(window), "220", "90"});
        ASSERT_TRUE(WaitUntil([&] {
          const Placement moved = PlacementOf(screen, window);
          return moved.frameLeft == 220 && moved.frameTop == 90 && moved.client.width == 700;
        })) << Describe(PlacementOf(screen, window));
      }
      normal = PlacementOf(screen, window);
      DoubleClickTheTitle(screen, window);
      ASSERT_TRUE(WaitUntil([&] { return PlacementOf(screen, window).maximized; }))
          << "the double click did not maximise: " << Describe(PlacementOf(screen, window));
      ExpectOrderlyEnd(program);
    }
    EXPECT_EQ(folders.Setting("Layout", "State"), "3");
    stored = layout();
    EXPECT_EQ(stored[0], std::to_string(normal.frameLeft));
    EXPECT_EQ(stored[1], std::to_string(normal.frameTop));

    for (const bool unmaximise : {false, true}) {
      Child program = StartProgram(screen, folders);
      const Window window = StartedMainWindow(screen, program);
      ASSERT_NE(window, 0u);
      ASSERT_TRUE(WaitUntil([&] { return PlacementOf(screen, window).maximized; }, 120s))
          << "not maximised again: " << Describe(PlacementOf(screen, window));
      if (unmaximise) {
        ExpectSoundWindows(screen, program.Pid(), std::string(c.name) + "-maximised");
        DoubleClickTheTitle(screen, window);
        Placement restored;
        EXPECT_TRUE(WaitUntil([&] {
          restored = PlacementOf(screen, window);
          return !restored.maximized && restored.client.width == normal.client.width &&
                 restored.client.height == normal.client.height && restored.frameLeft == normal.frameLeft &&
                 restored.frameTop == normal.frameTop;
        })) << "un-maximised to " << Describe(restored) << ", was " << Describe(normal);
        ExpectSoundWindows(screen, program.Pid(), std::string(c.name) + "-restored");
      }
      ExpectOrderlyEnd(program);
      // A run that stayed maximised keeps the normal place it was given.
      EXPECT_EQ(layout(), stored) << "after the run " << (unmaximise ? "un-maximised" : "maximised throughout");
    }
  }
}

}  // namespace
