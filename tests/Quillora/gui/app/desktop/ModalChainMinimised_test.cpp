// A running modal window when the desktop is shown (a pager's or task bar's "show desktop"
// request hides every window) and the person then asks one window of the program back
// with one click of its task bar entry, as a person does: the main window, or the window
// that takes the keys. One program start per row, under openbox (which shows the window
// asked for and minimises the program's other windows as it leaves showing the desktop)
// and metacity (which hides the windows by minimising them). Sound: once the window manager has
// left showing the desktop, the window that takes the keys is back on the screen and the
// active one, the main window and every other
// window of the chain are back beneath it, and the keys typed next land in it. A request
// that brought nothing of the program back, or a window that shows while the one that
// takes its keys stays minimised, fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
// After the test framework and the harness, as its Xlib macros would clash with their names.
#include "tests/Quillora/gui/app/desktop/TaskBarClose.h"
#include <X11/Xatom.h>

namespace {

using namespace desktop;

// A request to the window manager as a pager or task bar sends it (source 2), flushed
// before it returns.
void SendToTheWindowManager(const Desktop& screen, Window about, const char* type, long first, long second) {
  ::Display* x = XOpenDisplay(screen.DisplayName().c_str());
  if (x == nullptr) return;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = about;
  request.xclient.message_type = XInternAtom(x, type, False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = first;
  request.xclient.data.l[1] = second;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XSync(x, False);
  XCloseDisplay(x);
}

// Whether the window manager shows the desktop now (_NET_SHOWING_DESKTOP on the root).
bool ShowingTheDesktop(const Desktop& screen) {
  ::Display* x = XOpenDisplay(screen.DisplayName().c_str());
  if (x == nullptr) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  bool showing = false;
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SHOWING_DESKTOP", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
      data != nullptr && count == 1 && format == 32)
    showing = *reinterpret_cast<long*>(data) != 0;
  if (data != nullptr) XFree(data);
  XCloseDisplay(x);
  return showing;
}

struct Session {
  const Desktop& screen;
  pid_t program;
  Window main;
};

// The windows that the keys open, one after the other from the last one opened (the main
// window for the first); empty when one did not come.
std::vector<Window> OpenByKeys(const Session& at, const std::vector<std::pair<std::string, std::string>>& steps) {
  std::vector<Window> chain;
  for (const auto& [keys, title] : steps) {
    const Window from = chain.empty() ? at.main : chain.back();
    if (!at.screen.Activate(from)) return {};
    const Window window = at.screen.OpenWindow(at.program, title, [&] { at.screen.Key(keys); });
    if (window == 0) return {};
    chain.push_back(window);
  }
  return chain;
}

// The window whose task bar entry the person clicks.
enum class Asked { Main, Taker };

struct Row {
  std::string name;
  // The chain opened from the main window, its last window the one that takes the keys.
  std::vector<std::pair<std::string, std::string>> open;
  Asked asked;
  std::string keys;  // that end the window that takes the keys
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    // The options, asked back by the main window's entry and by their own.
    {"OptionsByTheMainWindow", {{"alt+o", "^Options$"}}, Asked::Main, "Escape"},
    {"OptionsByThemselves", {{"alt+o", "^Options$"}}, Asked::Taker, "Escape"},
};

class AModalChainAfterShowingTheDesktop : public testing::TestWithParam<std::tuple<Row, WindowManager>> {};

TEST_P(AModalChainAfterShowingTheDesktop, ComesBackWholeAtOneClickOfTheTaskBar) {
  const Row& row = std::get<0>(GetParam());
  Desktop screen(std::get<1>(GetParam()));
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  SetUpWithoutAStartPass(folders);
  Child program = StartProgram(screen, folders);
  const Session session{screen, program.Pid(), ActiveMainWindow(screen, program.Pid())};
  ASSERT_NE(session.main, 0u) << folders.LogText() << screen.Describe() << screen.Log();

  const std::vector<Window> chain = OpenByKeys(session, row.open);
  ASSERT_EQ(chain.size(), row.open.size()) << "a window did not open: see the screenshot "
                                           << screen.Screenshot(ShotName("unopened"));
  const Window taker = chain.back();
  ASSERT_TRUE(WaitUntil([&] { return screen.Settle() && screen.ActiveWindow() == taker; }))
      << "the window opened last does not take the keys";

  // The desktop shown: nothing of the program on the screen.
  SendToTheWindowManager(screen, screen.ScreenRoot(), "_NET_SHOWING_DESKTOP", 1, 0);
  ASSERT_TRUE(WaitUntil([&] { return screen.Settle() && screen.Find(program.Pid(), ".*").empty(); }, 60s))
      << "showing the desktop left windows of the program:\n" << screen.Describe();

  // One click of the task bar entry: a single activation request, handled once the window
  // manager no longer shows the desktop.
  const Window asked = row.asked == Asked::Main ? session.main : taker;
  SendToTheWindowManager(screen, asked, "_NET_ACTIVE_WINDOW", 2, 0);
  ASSERT_TRUE(WaitUntil([&] { return screen.Settle() && !ShowingTheDesktop(screen); }, 60s))
      << "the window manager still shows the desktop";

  EXPECT_TRUE(WaitUntil([&] {
    return screen.Settle() && screen.Info(taker).viewable && screen.ActiveWindow() == taker;
  }, 60s)) << "asked back from the task bar, \"" << screen.Info(taker).name
           << "\" is not the active window on the screen:\n" << screen.Describe() << "see the screenshot "
           << screen.Screenshot(ShotName("asked-back"));
  EXPECT_TRUE(screen.Info(session.main).viewable) << "the main window stayed away";
  for (const Window window : chain) {
    EXPECT_TRUE(screen.Info(window).viewable) << "\"" << screen.Info(window).name << "\" stayed away";
  }
  ExpectSoundWindows(screen, program.Pid(), "asked-back");

  // The keys land in the window that takes them.
  screen.Key(row.keys);
  EXPECT_TRUE(WaitUntil([&] { return !screen.Info(taker).viewable; }))
      << "\"" << screen.Info(taker).name << "\" did not take the keys: see the screenshot "
      << screen.Screenshot(ShotName("keys"));
  ExpectOrderlyEnd(program);
}

INSTANTIATE_TEST_SUITE_P(WindowManagersThatHideTheProgram, AModalChainAfterShowingTheDesktop,
                         testing::Combine(testing::ValuesIn(kRows),
                                          // xfwm4 leaves a window with a modal dialog, and the
                                          // dialog, on the screen when it shows the desktop.
                                          testing::Values(WindowManager::Openbox, WindowManager::Metacity)),
                         [](const testing::TestParamInfo<std::tuple<Row, WindowManager>>& row) {
                           return std::get<0>(row.param).name + Name(std::get<1>(row.param));
                         });

}  // namespace
