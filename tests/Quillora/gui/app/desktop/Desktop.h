// A desktop of its own for tests that use the built program as a person does: a private X
// server (Xvfb) with a window manager (openbox unless the test chooses xfwm4 or metacity),
// input only as the X server's
// synthetic keyboard and mouse (xdotool), and what the screen shows read from outside
// (the window manager's window list and stacking order, window names and places,
// screenshots written to build/screenshots/).
//
// Every wait has a generous deadline and polls: a loaded machine may take seconds to map
// a window, and minutes are allowed. A request to the window manager that may be dropped
// (activate, minimise) is made again while its effect has not come; a double click that
// the toolkit may take as two single clicks is made again while no window came. The
// processes it starts (the server, the window manager, and xfwm4's session bus and
// settings daemon) are ended by their own process ids when it goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testing {
class TestInfo;
}

namespace desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until done answers true or the time is up; the last answer.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s);

// A child process started with extra environment, ended (SIGKILL) and reaped when the
// object goes unless it was waited for.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
        const fs::path& log, int keepDescriptor = -1);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  pid_t Pid() const { return m_pid; }
  bool Running();
  void Signal(int signal) const;
  // Waits for its end; true with its status (exit code, or 128 + the signal) when it ended
  // within the limit. It is not killed when the limit passes.
  bool WaitForExit(std::chrono::milliseconds limit, int* status = nullptr);
  // Kills and reaps it (nothing when it has ended).
  void Kill();

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = -1;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Overlaps(const Rect& other) const;
  bool operator==(const Rect&) const = default;
};

using Window = unsigned long;

// The window managers a desktop can run, each with its stock settings in a private home:
// openbox; xfwm4 without its compositor, with its settings daemon on a session bus of the
// desktop's own; metacity without its compositor, its settings in memory.
enum class WindowManager { Openbox, Xfwm4, Metacity };
inline constexpr WindowManager kEveryWindowManager[] = {WindowManager::Openbox, WindowManager::Xfwm4,
                                                       WindowManager::Metacity};
// Its name as a test's name shows it ("Openbox", "Xfwm4", "Metacity").
std::string Name(WindowManager manager);
void PrintTo(WindowManager manager, std::ostream* out);

// What the window manager knows of a client window.
struct WindowInfo {
  Window id = 0;
  std::string name;
  Rect rect;           // the client area on the screen
  bool viewable = false;
  std::string type;     // of _NET_WM_WINDOW_TYPE_NORMAL ... "NORMAL", "DIALOG", "UTILITY" ...
  bool dialog = false;  // _NET_WM_WINDOW_TYPE_DIALOG
  bool modal = false;   // _NET_WM_STATE_MODAL
  Window transientFor = 0;
  pid_t pid = 0;
};

class Desktop {
 public:
  // Starts Xvfb (1280x1024, the first free display) and the window manager; Ready() says
  // whether both came up.
  explicit Desktop(WindowManager manager = WindowManager::Openbox);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Ready() const { return m_ready; }
  const std::string& DisplayName() const { return m_display; }
  // What went wrong while starting, for a failure message.
  std::string Log() const;
  // The managed windows bottom to top (id, type, name, owner, modal state) and the active
  // one, for a failure message.
  std::string Describe() const;

  // The managed windows from bottom to top, as the window manager stacks them.
  std::vector<WindowInfo> Windows() const;
  // The viewable windows of a process whose name matches the ECMAScript pattern whole.
  std::vector<WindowInfo> Find(pid_t pid, const std::string& namePattern) const;
  // Waits for exactly such a window (the first when there are several); 0 when none came.
  Window WaitForWindow(pid_t pid, const std::string& namePattern, std::chrono::milliseconds limit = 120s) const;
  bool WaitForNoWindow(pid_t pid, const std::string& namePattern, std::chrono::milliseconds limit = 120s) const;

  // Opens a window of the process as a person does, by the action (keys, a click), and
  // waits for it: a new viewable window whose name matches; 0 when none came. A key is
  // never lost, so an action of keys is done once; a double click may reach the toolkit
  // as two single clicks on a loaded machine, so with retryAfter set the action is done
  // again each time that long passed with no window (long enough for the program to have
  // answered a double click that it did take, which then comes first).
  Window OpenWindow(pid_t pid, const std::string& namePattern, const std::function<void()>& action,
                    std::chrono::milliseconds limit = 180s, std::chrono::milliseconds retryAfter = 0s) const;
  // Ends a window of the process by keys (Escape, Return) as a person does, after making
  // it the active window, and waits until no window of that name is left. A dialog that
  // has just got its input back from a wait window may drop a key that came too early on
  // a loaded machine, as a person sees when nothing happens: the keys are pressed again
  // each time retryAfter passed with the window still there.
  bool EndWindow(pid_t pid, Window window, const std::string& namePattern, const std::string& keys,
                 std::chrono::milliseconds limit = 180s, std::chrono::milliseconds retryAfter = 30s) const;
  WindowInfo Info(Window window) const;
  // The screen's root window: the owner of a window kept above every window of its program.
  Window ScreenRoot() const;
  Window ActiveWindow() const;
  // Whether a window stacked above it overlaps it.
  bool IsCovered(Window window) const;
  // The names of the windows stacked above it that overlap it; with ownWindowsAllowed,
  // leaving out its own (windows transient for it, and theirs).
  std::vector<std::string> WindowsOver(Window window, bool ownWindowsAllowed = false) const;

  // The menus and other pop-ups shown now (the root's viewable override-redirect
  // windows, which the window manager does not manage), bottom to top.
  std::vector<Rect> Popups() const;

  // Asks the window manager to activate the window and waits until it (or, for a window
  // that a modal dialog blocks, the dialog or a window kept above it) has the focus, asking
  // again every few seconds (a request made while another window maps may be passed over);
  // false when neither came.
  bool Activate(Window window, std::chrono::milliseconds limit = 120s) const;
  // Asks the window manager to minimise the window until it is no longer viewable; false
  // when it stayed.
  bool Minimize(Window window, std::chrono::milliseconds limit = 120s) const;
  // Makes the request to minimise the window that a task bar or a pager makes (the
  // WM_CHANGE_STATE message for the iconic state, sent to the root window), once, and waits
  // until the window manager has handled it; whether the window went is the window
  // manager's choice, and what the program does about it may come later. False when the
  // window manager did not answer.
  bool RequestMinimise(Window window) const;
  // Asks the window manager to activate the window as a task bar does when its entry is
  // clicked, again every few seconds while the window is not viewable; false when it
  // stayed away.
  bool AskBack(Window window, std::chrono::milliseconds limit = 120s) const;
  // Asks the window manager to move the window's frame to the point of the screen until
  // its client area has moved near there; false when it did not.
  bool Move(Window window, int x, int y, std::chrono::milliseconds limit = 120s) const;
  // Waits until the window manager has handled all the input and requests made before
  // (a request of its own, made after them, has taken effect): what a click did to the
  // stacking and the focus shows now. False when it did not answer within the limit.
  bool Settle(std::chrono::milliseconds limit = 120s) const;
  // Keys as xdotool names them ("Return", "alt+n", "ctrl+shift+Tab"), to the focus.
  void Key(const std::string& keys) const;
  // Text to the focus. A letter that the keyboard map lacks (ö, ü, ...) is given a key
  // of its own first, which stays for the desktop's life: the typing tool's way, a key
  // mapped for one press and taken back at once, loses the letter when the program reads
  // the press after the map changed back, as it may on a loaded machine.
  void Type(const std::string& text) const;
  // A click (or two) of a button (1 left, 3 right) at a point of the window's client area.
  void Click(Window window, int x, int y, int clicks = 1, int button = 1) const;

  // The runs of white down one column of the window (x from its left edge), top first,
  // each at least minHeight pixels tall: text boxes and lists show so on the grey of a
  // window. Rects relative to the window.
  std::vector<Rect> WhiteRuns(Window window, int x, int minHeight = 10) const;

  // The smallest rectangle of the area (relative to the window) that holds every pixel
  // that is not white: what a white list or box shows. Empty (width 0) when all is white.
  Rect InkWithin(Window window, const Rect& area) const;

  // Lays a black window of the test's own over the area (relative to the window) and takes
  // it away again: the window must then draw that part anew, and one that does not
  // shows black there.
  void LayBare(Window window, const Rect& area) const;

  // Writes the whole screen to build/screenshots/<name>.png; its path. (A failed check of
  // a running test writes one by itself, named after the test and "failure-N".)
  fs::path Screenshot(const std::string& name) const;
  static fs::path ScreenshotPath(const std::string& name);
  // The same without any check of its own; false when the screen could not be written.
  bool WriteScreenshot(const fs::path& path) const;

  // The environment variables that put a program on this desktop.
  std::vector<std::pair<std::string, std::string>> Environment() const;

  // The window manager's frame around the window, title bar and borders included (from
  // its _NET_FRAME_EXTENTS): the window as a person sees it. The client area while the
  // window manager has not framed it.
  Rect Frame(Window window) const;
  // Asks the window manager to give the window's client area that size, as a person's
  // drag of its border does.
  void ResizeClient(Window window, int width, int height) const;

 private:
  void Xdotool(const std::vector<std::string>& arguments) const;
  // Makes the request of the window manager (xdotool's arguments) until done answers true,
  // again every ten seconds; false when the limit passed first.
  bool RequestUntil(const std::vector<std::string>& request, const std::function<bool()>& done,
                    std::chrono::milliseconds limit) const;
  // Maps each letter of the text that no key gives yet to an unused key; false when the
  // map has no unused key left.
  bool MapLetters(const std::string& text) const;

  fs::path m_folder;
  std::string m_display;
  void* m_x = nullptr;  // the connection of the queries (Display*)
  Child m_server;
  Child m_bus;       // xfwm4's session bus
  Child m_settings;  // and its settings daemon
  Child m_windowManager;
  bool m_ready = false;
  // How far the start came, for the log of a desktop that never became ready.
  std::string m_stage = "the display starts";
};

// The screenshot's file name for the running test and a step: "desktop-<suite>-<test>-<step>".
std::string ShotName(const std::string& step);
std::string ShotName(const ::testing::TestInfo& test, const std::string& step);

}  // namespace desktop
