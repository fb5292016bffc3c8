// The private desktop: X server, window manager, window queries, synthetic input and
// screenshots.
#include "tests/Quillora/gui/app/desktop/Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string_view>
#include <thread>

// Before the X headers, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

namespace desktop {

namespace {

::Display* X(void* connection) { return static_cast<::Display*>(connection); }

// Windows come and go between a list and a query of one of them: such errors are
// expected and answered by the query's own failure.
int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }

// A file that cannot be opened reads as an empty string, which lets Log join the logs of programs
// that were never started.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A window property as its raw items (format 32 items are longs, as Xlib gives them).
template <class Item>
std::vector<Item> Property(::Display* x, Window window, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<Item> items;
  // The length 1 << 16 counts 32-bit units, so at most 256 KiB of a property are read. A property
  // that is absent or of another type gives no items.
  if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1 << 16, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    const auto* first = reinterpret_cast<const Item*>(data);
    // The count is in items of the property's own format, not in bytes: Item must be a long for
    // format 32 and a char for format 8, or this reads past the data.
    items.assign(first, first + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// Looks for one atom in a property that holds a list of them, such as the modal state among a
// window's states.
bool HasAtom(::Display* x, Window window, const char* property, const char* atom) {
  const Atom wanted = XInternAtom(x, atom, False);
  for (unsigned long item : Property<unsigned long>(x, window, property, XA_ATOM))
    if (item == wanted) return true;
  return false;
}

// PNG of 8-bit RGB rows.
bool WritePng(const fs::path& path, int width, int height, const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> raw;
  // One extra byte per row for the filter type: a screen of 1280 x 1024 takes 1024 * (1280 * 3 +
  // 1) = 3933184 bytes.
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = rgb.begin() + static_cast<long>(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }
  // The worst-case size for zlib's output. compress2 takes packedSize as the room it has and sets
  // it to the bytes it used, hence the resize afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  packed.resize(packedSize);
  std::ofstream out(path, std::ios::binary);
  // PNG stores its integers with the highest byte first, whatever the byte order of the machine.
  const auto put32 = [&](uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
  };
  // A PNG chunk is length, type, data and checksum. The length counts the data alone, while the
  // checksum covers the type and the data, so these two are joined first.
  const auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
    put32(static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.write(reinterpret_cast<const char*>(typed.data()), static_cast<std::streamsize>(typed.size()));
    put32(static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  out.write("\x89PNG\r\n\x1a\n", 8);
  // The last three bytes stay 0: the standard compression, the standard filter set and no
  // interlacing.
  std::vector<unsigned char> header(13, 0);
  // Width and height as big-endian numbers: 1280 is 0x500 and becomes the bytes 0, 0, 5, 0.
  for (int i = 0; i < 4; ++i) {
    header[static_cast<size_t>(i)] = static_cast<unsigned char>(width >> (24 - 8 * i));
    header[static_cast<size_t>(4 + i)] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  // A stream that failed to open or to write stays in its failed state, so this one check at the
  // end covers the writes before it.
  return static_cast<bool>(out);
}

// What is left of the time until the end, none when it has passed.
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// The desktop of the running test, whose screen a failure shows.
const Desktop* g_current = nullptr;

// Every failed check of a test writes the screen as it was then.
class ScreenOnFailure : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override {
    // The name is made here and kept, because OnTestPartResult may not ask the framework which
    // test is running.
    m_test = ShotName(test, "failure-");
    m_failures = 0;
  }
  // The shots of one test are numbered from 1 in the order of its failures. WriteScreenshot is
  // called directly because Screenshot makes a check of its own, which would report from within a
  // report.
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    // Nothing of the test framework may be asked here (it holds its lock while it
    // reports), and no check may be made.
    if (!result.failed() || g_current == nullptr) return;
    (void)g_current->WriteScreenshot(Desktop::ScreenshotPath(m_test + std::to_string(++m_failures)));
  }

 private:
  // Start of the file name for the running test's shots, ending in "failure-".
  std::string m_test;
  int m_failures = 0;
};

// Runs during static initialisation, so the listener is in place before any test starts. The
// framework owns the listener once it is appended.
const bool g_screenOnFailure = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenOnFailure);
  return true;
}();

// Starts a server that writes one line on a descriptor once it serves (an X server its
// display number, a bus its address): "{fd}" in the arguments stands for the descriptor.
// The line without its end, or nothing when none came within a minute.
Child StartAnnouncing(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env,
                      const fs::path& log, std::string* line) {
  // Cleared first, so that an empty line means failure to the caller on each way out, even though
  // a Child is returned as well.
  line->clear();
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  for (std::string& argument : argv) {
    // Only the first "{fd}" of an argument is replaced: with descriptor 7, "--print-address={fd}"
    // becomes "--print-address=7".
    if (const size_t at = argument.find("{fd}"); at != std::string::npos)
      argument.replace(at, 4, std::to_string(pipe[1]));
  }
  // The child keeps the write end only. The parent then closes its own copy, since otherwise the
  // read below would not see the end of the pipe when the server dies.
  Child child(argv, env, log, pipe[1]);
  ::close(pipe[1]);
  std::string said;
  pollfd wait{pipe[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    // Waits in steps of 100 ms so that the time limit is looked at between them; a timeout and an
    // interrupted call both lead to another round.
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    // End of the pipe or an error: the server ended without a full line, and waiting out the
    // minute would gain nothing.
    if (got <= 0) break;
    // A line may arrive in several pieces, so they are gathered until a newline is among them.
    said.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe[0]);
  // Only a finished line counts; a piece without its newline leaves the result empty.
  if (const size_t newline = said.find('\n'); newline != std::string::npos) *line = said.substr(0, newline);
  return child;
}

}  // namespace

std::string Name(WindowManager manager) {
  switch (manager) {
    case WindowManager::Openbox: return "Openbox";
    case WindowManager::Xfwm4: return "Xfwm4";
    case WindowManager::Metacity: return "Metacity";
  }
  return "Unknown";
}

// The test framework finds this by argument-dependent lookup and prints the name in place of the
// raw bytes of a parameter.
void PrintTo(WindowManager manager, std::ostream* out) { *out << Name(manager); }

// Polls every 50 ms. The limit is checked only between calls of the condition, so a condition that
// itself takes long can overrun it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Asked once more after the limit, so that a change during the last sleep still counts as
    // success.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
             const fs::path& log, int keepDescriptor) {
  // The parent returns at once, with the process id or with -1 when the fork failed; everything
  // below runs in the child alone. With -1 the other methods treat the child as not running.
  m_pid = ::fork();
  if (m_pid != 0) return;
  // Added to the inherited environment, replacing variables of the same name; the rest of the
  // test's environment reaches the program too.
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  // Appending matters: the xdotool calls share one log, and each must leave the output of the
  // earlier ones in place.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  // Keeps the program from reading the input of the test run.
  const int in = ::open("/dev/null", O_RDONLY);
  if (in >= 0) ::dup2(in, 0);
  // Only the standard descriptors and the one asked for reach the program.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepDescriptor) ::close(fd);
  // execvp wants mutable pointers in an array ended by a null pointer. The characters still belong
  // to argv, which stays alive until the program is replaced.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // Should execvp return, the program could not be started: the child leaves with 127, as a shell
  // does for an unknown command, and _exit skips the exit handlers and buffered output copied from
  // the test process.
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// A child process does not outlive the object that owns it.
Child::~Child() { Kill(); }

// The assignment starts with Kill on this new object, so m_pid must already hold a value that
// stands for no process.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended first; once its id is overwritten nothing could stop or
    // reap it.
    Kill();
    // The source is left at -1, so that its destructor does not kill the process that has just
    // changed owner.
    m_pid = std::exchange(other.m_pid, -1);
    m_reaped = std::exchange(other.m_reaped, false);
    m_status = other.m_status;
  }
  return *this;
}

// Not a mere query: it also reaps a child that has ended and stores its status, which WaitForExit
// relies on.
bool Child::Running() {
  if (m_pid <= 0 || m_reaped) return false;
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
  // After reaping, the system may give the same id to another process, so this flag bars each
  // later signal and wait.
  m_reaped = true;
  // The convention of shells: an exit code as it is, or 128 plus the signal number, so an end by
  // SIGTERM (15) gives 143.
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

void Child::Signal(int signal) const {
  // The guard is essential: kill with an id of -1 would signal every process the user may signal,
  // and with 0 the test's own process group.
  if (m_pid > 0 && !m_reaped) ::kill(m_pid, signal);
}

// On a timeout the status is left untouched, so callers preset it. A child that was never started
// counts as ended at once.
bool Child::WaitForExit(std::chrono::milliseconds limit, int* status) {
  const bool ended = WaitUntil([this] { return !Running(); }, limit);
  if (ended && status != nullptr) *status = m_status;
  return ended;
}

// Does nothing for a child already reaped, so it may follow Signal and WaitForExit without harm.
void Child::Kill() {
  if (m_pid <= 0 || m_reaped) return;
  ::kill(m_pid, SIGKILL);
  // This wait has no limit, which is acceptable because a program cannot catch or ignore SIGKILL.
  // Without it the ended child would remain as a zombie.
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_reaped = true;
  m_status = 128 + SIGKILL;
}

// Edges that merely touch do not overlap: for x = 0, width = 10 and a neighbour at x = 10, the
// test 10 < 0 + 10 is false.
bool Rect::Overlaps(const Rect& other) const {
  return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
}

// An early return leaves g_current unset and the window manager unstarted; the destructor still
// ends whatever was started and removes the folder.
Desktop::Desktop(WindowManager manager) {
  std::string pattern = (fs::temp_directory_path() / "quillora-desktop-XXXXXX").string();
  // mkdtemp replaces the six X characters in the string itself, which is why the pattern becomes
  // the folder's path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  m_folder = pattern;
  // The handler holds for the whole process. Xlib's default one would end the test program at the
  // first query of a window that has just closed.
  XSetErrorHandler(IgnoreXErrors);

  // The server names its display on the pipe once it listens (-displayfd).
  m_server = StartAnnouncing({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                             m_folder / "xvfb.log", &m_display);
  if (m_display.empty()) return;
  // The server writes the bare number: "99" becomes the display name ":99".
  m_display.insert(0, ":");
  m_x = XOpenDisplay(m_display.c_str());
  if (m_x == nullptr) return;

  // Stock settings: no user configuration is found in the private home, and no
  // accessibility bus is started beside the window manager.
  std::vector<std::pair<std::string, std::string>> env{{"DISPLAY", m_display},
                                                       {"HOME", m_folder.string()},
                                                       {"XDG_CONFIG_HOME", (m_folder / "config").string()},
                                                       {"XDG_CACHE_HOME", (m_folder / "cache").string()},
                                                       {"XDG_DATA_HOME", (m_folder / "data").string()},
                                                       {"NO_AT_BRIDGE", "1"},
                                                       {"GSETTINGS_BACKEND", "memory"}};
  std::vector<std::string> command;
  switch (manager) {
    case WindowManager::Openbox:
      command = {"openbox", "--sm-disable"};
      break;
    case WindowManager::Xfwm4: {
      // xfwm4 runs only with a session bus, and takes its key bindings (Alt+F4 among them)
      // from the settings daemon, which a desktop's bus would start on demand: this bus
      // starts no service, and the daemon is started here, so that both are ended by
      // their own process ids.
      std::ofstream(m_folder / "bus.conf")
          << "<busconfig><type>session</type><listen>unix:dir=" << m_folder.string()
          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
             "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
      std::string bus;
      // With --nofork the bus stays the very process that Child started, so that ending the Child
      // ends the bus.
      m_bus = StartAnnouncing({"dbus-daemon", "--config-file=" + (m_folder / "bus.conf").string(), "--nofork",
                               "--print-address={fd}"},
                              {}, m_folder / "bus.log", &bus);
      if (bus.empty()) return;
      // Added before the settings daemon and the window manager are started, as both must meet on
      // this bus.
      env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus);
      m_settings = Child({QUILLORA_XFCONFD}, env, m_folder / "settings.log");
      // xfwm4 reads its settings once, as it starts: the daemon must own its name first.
      const bool served = WaitUntil([&] {
        // A daemon that has died ends the wait at once; the second Running after the wait turns
        // that into a failure.
        if (!m_settings.Running()) return true;
        const fs::path answer = m_folder / "name.log";
        // Child appends to its log, so the earlier answer must go before the question is asked
        // again; the file then holds one answer only.
        fs::remove(answer);
        Child ask({"dbus-send", "--bus=" + bus, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus.NameHasOwner", "string:org.xfce.Xfconf"},
                  {}, answer);
        return ask.WaitForExit(60s) && ReadText(answer).find("boolean true") != std::string::npos;
      }) && m_settings.Running();
      if (!served) return;
      command = {"xfwm4", "--compositor=off", "--sm-client-disable"};
      break;
    }
    case WindowManager::Metacity:
      command = {"metacity", "--sm-disable", "--compositor=none"};
      break;
  }
  m_windowManager = Child(command, env, m_folder / "window-manager.log");
  ::Display* x = X(m_x);
  // Set before each wait, so that Log names the step that was reached when the start failed.
  m_stage = "the window manager names itself";
  m_ready = WaitUntil([&] {
    // As with the daemon above: a window manager that has ended stops the wait, and the check
    // behind it makes m_ready false.
    if (!m_windowManager.Running()) return true;
    return !Property<unsigned long>(x, DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  }) && m_windowManager.Running();
  // Ready once it answers requests: xfwm4 names itself before it has set up the screen,
  // and a window mapped in between is managed but left out of its window lists for good.
  if (m_ready) m_stage = "the window manager sets up the screen";
  // The short circuit skips the later steps after a failure, and m_stage then keeps the name of
  // the step that failed.
  m_ready = m_ready && WaitUntil([&] {
    return !Property<unsigned long>(x, DefaultRootWindow(x), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL).empty();
  });
  if (m_ready) m_stage = "the window manager answers a request";
  m_ready = m_ready && Settle();
  if (m_ready) m_stage = "ready";
  // Set even when m_ready is false, so a check that fails because of a bad start still gets its
  // picture of the screen.
  g_current = this;
}

Desktop::~Desktop() {
  // Before the connection closes: a failure reported later must not take a screenshot through it.
  // A newer desktop that has taken the place is left alone.
  if (g_current == this) g_current = nullptr;
  // Closed before the server is ended, since Xlib by default ends the whole program when it loses
  // its server.
  if (m_x != nullptr) XCloseDisplay(X(m_x));
  // Clients go before what they depend on: the window manager and the settings daemon first, then
  // the bus, the X server last. Each gets 10 s to end by itself before it is killed.
  for (Child* child : {&m_windowManager, &m_settings, &m_bus, &m_server}) {
    child->Signal(SIGTERM);
    child->WaitForExit(10s);
    child->Kill();
  }
  std::error_code ignored;
  // Only after the children have ended, as their logs and settings lie in this folder.
  if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
}

std::string Desktop::Log() const {
  // The logs are joined in the order in which the programs start, so the first complaint tends to
  // stand nearest the cause.
  return "display " + m_display + " (" + m_stage + ")\n" + ReadText(m_folder / "xvfb.log") + ReadText(m_folder / "bus.log") +
         ReadText(m_folder / "settings.log") +
         ReadText(m_folder / "window-manager.log") + ReadText(m_folder / "xdotool.log");
}

// One line per window from the lowest to the topmost, such as 0x400003 DIALOG "Save" owner
// 0x400001 modal, then the raw client list and the active window.
std::string Desktop::Describe() const {
  std::string text;
  const auto hex = [](Window id) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%lx", id);
    return std::string(buffer);
  };
  for (const WindowInfo& window : Windows()) {
    text += hex(window.id) + " " + window.type + " \"" + window.name + "\" owner " + hex(window.transientFor) +
            (window.modal ? " modal" : "") + (window.viewable ? "" : " hidden") + "\n";
  }
  ::Display* x = X(m_x);
  // The window manager's own list as it stands, to compare with the order that Windows worked out.
  text += "listed";
  for (unsigned long id : Property<unsigned long>(x, DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW))
    text += " " + hex(id);
  return text + "\nactive " + hex(ActiveWindow()) + "\n";
}

WindowInfo Desktop::Info(Window window) const {
  ::Display* x = X(m_x);
  WindowInfo info;
  info.id = window;
  XWindowAttributes attributes{};
  // The window has gone: the result carries its id, and the other members keep their initial
  // values.
  if (XGetWindowAttributes(x, window, &attributes) == 0) return info;
  // Viewable means that the window and its ancestors are mapped; it says nothing about other
  // windows lying on top.
  info.viewable = attributes.map_state == IsViewable;
  info.rect.width = attributes.width;
  info.rect.height = attributes.height;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which is the frame once a window
  // manager has put one around the window. Translating the client's own corner 0, 0 gives its
  // place on the screen.
  XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &info.rect.x, &info.rect.y, &child);
  const auto utf8 = Property<char>(x, window, "_NET_WM_NAME", XInternAtom(x, "UTF8_STRING", False));
  // Older programs set only WM_NAME, whose STRING type is Latin-1; its bytes are taken over
  // without conversion.
  const auto latin = utf8.empty() ? Property<char>(x, window, "WM_NAME", XA_STRING) : utf8;
  info.name.assign(latin.begin(), latin.end());
  const auto types = Property<unsigned long>(x, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  // A window may list several types in order of preference; the first is used.
  if (!types.empty()) {
    if (char* type = XGetAtomName(x, types.front())) {
      constexpr std::string_view kPrefix = "_NET_WM_WINDOW_TYPE_";
      info.type = type;
      // "_NET_WM_WINDOW_TYPE_DIALOG" becomes "DIALOG"; a type without the prefix keeps its full
      // name.
      if (info.type.rfind(kPrefix, 0) == 0) info.type.erase(0, kPrefix.size());
      XFree(type);
    }
  }
  info.dialog = info.type == "DIALOG";
  info.modal = HasAtom(x, window, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
  ::Window owner = 0;
  if (XGetTransientForHint(x, window, &owner) != 0) info.transientFor = owner;
  const auto pid = Property<unsigned long>(x, window, "_NET_WM_PID", XA_CARDINAL);
  // The program itself sets this property, so a window without it is not found when Find is given
  // a process id.
  if (!pid.empty()) info.pid = static_cast<pid_t>(pid[0]);
  return info;
}

// The result runs from the lowest window to the topmost, and WindowsOver depends on that order.
std::vector<WindowInfo> Desktop::Windows() const {
  ::Display* x = X(m_x);
  XSync(x, False);
  const Window root = DefaultRootWindow(x);
  std::vector<unsigned long> stacking = Property<unsigned long>(x, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  const std::vector<unsigned long> managed = Property<unsigned long>(x, root, "_NET_CLIENT_LIST", XA_WINDOW);
  // xfwm4 now and then leaves a window that it manages out of its stacking list, for good
  // (seen for a main window mapped soon after the window manager started): the order is
  // then the X server's own, of the windows' frames among the root's children.
  if (std::any_of(managed.begin(), managed.end(), [&](unsigned long id) {
        return std::find(stacking.begin(), stacking.end(), id) == stacking.end();
      })) {
    // The whole list is rebuilt from the managed windows and then sorted, rather than guessing
    // where the missing one belongs.
    stacking = managed;
    ::Window unusedRoot = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> order;
    // XQueryTree lists children from bottom to top, the same direction as the stacking list.
    if (XQueryTree(x, root, &unusedRoot, &parent, &children, &count) != 0) order.assign(children, children + count);
    if (children != nullptr) XFree(children);
    // A client's place: that of its ancestor among the root's children, its frame.
    const auto place = [&](unsigned long id) {
      ::Window at = id;
      // Climbs until the parent is the root: for client 0x400003 in frame 0x200010, the first step
      // moves to the frame, the second finds the root above it and stops there. The bound limits
      // the climb.
      for (int step = 0; step < 16; ++step) {
        ::Window* below = nullptr;
        unsigned int belowCount = 0;
        ::Window up = 0;
        if (XQueryTree(x, at, &unusedRoot, &up, &below, &belowCount) == 0) break;
        if (below != nullptr) XFree(below);
        if (up == root) break;
        at = up;
      }
      // A window whose frame is not found gets the place past the last child and so sorts as
      // topmost.
      return std::find(order.begin(), order.end(), at) - order.begin();
    };
    // Equal places keep the order of the client list.
    std::stable_sort(stacking.begin(), stacking.end(),
                     [&](unsigned long a, unsigned long b) { return place(a) < place(b); });
  }
  std::vector<WindowInfo> windows;
  for (unsigned long id : stacking) windows.push_back(Info(id));
  return windows;
}

// Visible windows only, lowest first. A process id of 0 stands for any program, and the pattern
// must match the whole name: "Save" does not find "Save as".
std::vector<WindowInfo> Desktop::Find(pid_t pid, const std::string& namePattern) const {
  const std::regex name(namePattern);
  std::vector<WindowInfo> found;
  for (const WindowInfo& window : Windows()) {
    if (window.viewable && (pid == 0 || window.pid == pid) && std::regex_match(window.name, name))
      found.push_back(window);
  }
  return found;
}

Window Desktop::WaitForWindow(pid_t pid, const std::string& namePattern, std::chrono::milliseconds limit) const {
  Window found = 0;
  WaitUntil([&] {
    const auto windows = Find(pid, namePattern);
    // With several matches the lowest in the stacking order is taken; 0 is what the caller gets
    // when the limit passes.
    found = windows.empty() ? 0 : windows.front().id;
    return found != 0;
  }, limit);
  return found;
}

bool Desktop::WaitForNoWindow(pid_t pid, const std::string& namePattern, std::chrono::milliseconds limit) const {
  return WaitUntil([&] { return Find(pid, namePattern).empty(); }, limit);
}

bool Desktop::EndWindow(pid_t pid, Window window, const std::string& namePattern, const std::string& keys,
                        std::chrono::milliseconds limit, std::chrono::milliseconds retryAfter) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    // Success is judged by the name pattern, not by the window's id: another visible window of the
    // program that matches keeps the loop going.
    if (Find(pid, namePattern).empty()) return true;
    // In a do-while loop, continue goes to the condition at the bottom, so a failed activation is
    // retried only while time is left.
    if (!Activate(window, std::min<std::chrono::milliseconds>(60s, TimeLeft(end)))) continue;
    // Activate also succeeds when a dialog blocks the window, in which case the keys reach that
    // dialog.
    Key(keys);
    // If the windows are still there after retryAfter, the next round activates the window and
    // sends the keys again.
    if (WaitForNoWindow(pid, namePattern, std::min(retryAfter, TimeLeft(end)))) return true;
  } while (std::chrono::steady_clock::now() < end);
  return WaitForNoWindow(pid, namePattern, 0s);
}

Window Desktop::OpenWindow(pid_t pid, const std::string& namePattern, const std::function<void()>& action,
                           std::chrono::milliseconds limit, std::chrono::milliseconds retryAfter) const {
  std::vector<Window> before;
  // Windows that already match are remembered, so that only one opened by the action is reported.
  for (const WindowInfo& shown : Find(pid, namePattern)) before.push_back(shown.id);
  const auto fresh = [&] {
    for (const WindowInfo& shown : Find(pid, namePattern))
      if (std::find(before.begin(), before.end(), shown.id) == before.end()) return shown.id;
    return Window{0};
  };
  const auto end = std::chrono::steady_clock::now() + limit;
  Window found = 0;
  do {
    action();
    const std::chrono::milliseconds left = TimeLeft(end);
    // With retryAfter at zero the action runs once and the wait takes the whole limit. With a
    // limit of 60 s and retryAfter at 20 s it may run about three times, so it must bear being
    // repeated.
    WaitUntil([&] { return (found = fresh()) != 0; }, retryAfter > 0s ? std::min(retryAfter, left) : left);
  } while (found == 0 && retryAfter > 0s && std::chrono::steady_clock::now() < end);
  return found;
}

Window Desktop::ScreenRoot() const { return DefaultRootWindow(X(m_x)); }

Window Desktop::ActiveWindow() const {
  ::Display* x = X(m_x);
  XSync(x, False);
  const auto active = Property<unsigned long>(x, DefaultRootWindow(x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // 0 when the window manager has set no active window.
  return active.empty() ? 0 : active[0];
}

std::vector<std::string> Desktop::WindowsOver(Window window, bool ownWindowsAllowed) const {
  const std::vector<WindowInfo> stack = Windows();
  const auto at = std::find_if(stack.begin(), stack.end(), [&](const WindowInfo& info) { return info.id == window; });
  std::vector<std::string> over;
  // An empty result therefore also comes for a window that is hidden or not listed; callers who
  // need to tell these apart must ask for its visibility themselves.
  if (at == stack.end() || !at->viewable) return over;
  const auto isOwn = [&](const WindowInfo& other) {
    // Up the chain of owners; a chain is short, and the bound stops a loop.
    Window owner = other.transientFor;
    for (int step = 0; owner != 0 && step < 16; ++step) {
      if (owner == window) return true;
      owner = Info(owner).transientFor;
    }
    return false;
  };
  // The list runs upwards, so what follows the window lies above it. The rectangles compared are
  // client areas without frames.
  for (auto above = at + 1; above != stack.end(); ++above) {
    if (!above->viewable || !above->rect.Overlaps(at->rect)) continue;
    if (ownWindowsAllowed && isOwn(*above)) continue;
    over.push_back("\"" + above->name + "\"");
  }
  return over;
}

// Menus, tooltips and the like bypass the window manager (override-redirect) and are missing from
// its lists, so they are sought among the root's children.
std::vector<Rect> Desktop::Popups() const {
  ::Display* x = X(m_x);
  XSync(x, False);
  std::vector<Rect> popups;
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return popups;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) == 0) continue;
    // As direct children of the root, these windows have attributes that are already screen
    // coordinates.
    if (attributes.override_redirect && attributes.map_state == IsViewable)
      popups.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
  }
  if (children != nullptr) XFree(children);
  return popups;
}

bool Desktop::IsCovered(Window window) const { return !WindowsOver(window).empty(); }

bool Desktop::Activate(Window window, std::chrono::milliseconds limit) const {
  const Window root = ScreenRoot();
  // The condition accepts a blocking dialog as well as the window itself, since asking for a
  // blocked window may give the focus to its dialog and the wait would otherwise run out.
  return RequestUntil({"windowactivate", std::to_string(window)}, [&] {
    const Window now = ActiveWindow();
    if (now == window) return true;
    // A window that blocks it: one of its own up the chain of owners, or a modal window of
    // the same program kept above the program's every window (transient for the root).
    const WindowInfo active = Info(now);
    Window owner = active.transientFor;
    for (int step = 0; owner != 0 && step < 16; ++step) {
      if (owner == window) return true;
      // For a dialog that belongs to the root there is no chain to follow, so the process id
      // decides whether it belongs to the same program.
      if (owner == root) return active.modal && active.pid == Info(window).pid;
      owner = Info(owner).transientFor;
    }
    return false;
  }, limit);
}

bool Desktop::Minimize(Window window, std::chrono::milliseconds limit) const {
  return RequestUntil({"windowminimize", std::to_string(window)}, [&] { return !Info(window).viewable; }, limit);
}

// Unlike Minimize, this does not look at whether the window went away: true means only that the
// window manager has got past the request.
bool Desktop::RequestMinimise(Window window) const {
  ::Display* x = X(m_x);
  XIconifyWindow(x, window, DefaultScreen(x));
  XSync(x, False);
  return Settle();
}

bool Desktop::AskBack(Window window, std::chrono::milliseconds limit) const {
  // Asks for the same thing as Activate but is content once the window is visible, whichever
  // window has the focus.
  return RequestUntil({"windowactivate", std::to_string(window)}, [&] { return Info(window).viewable; }, limit);
}

bool Desktop::RequestUntil(const std::vector<std::string>& request, const std::function<bool()>& done,
                           std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    // Sent at least once, even when the condition already holds, and again about every 10 s: a
    // request that was lost costs one round, not the whole limit.
    Xdotool(request);
    if (WaitUntil(done, std::min<std::chrono::milliseconds>(10s, TimeLeft(end)))) return true;
  } while (std::chrono::steady_clock::now() < end);
  return done();
}

bool Desktop::Move(Window window, int x, int y, std::chrono::milliseconds limit) const {
  // The client area lies within the frame's border and below its title bar.
  return RequestUntil({"windowmove", std::to_string(window), std::to_string(x), std::to_string(y)}, [&] {
    const Rect now = Info(window).rect;
    // For a move to 100, 100 the client's corner may lie at 100 to 140 across and 100 to 160 down.
    return now.x >= x && now.x <= x + 40 && now.y >= y && now.y <= y + 60;
  }, limit);
}

bool Desktop::Settle(std::chrono::milliseconds limit) const {
  // The number of desktops, changed by one and back: the window manager reads its
  // requests in the order they came, after the input that came before them.
  ::Display* x = X(m_x);
  const auto desktops = [x]() -> long {
    XSync(x, False);
    const auto count = Property<unsigned long>(x, DefaultRootWindow(x), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL);
    // -1 stands for a missing property, as when no window manager has set up the screen.
    return count.empty() ? -1 : static_cast<long>(count[0]);
  };
  const long start = desktops();
  if (start < 0) return false;
  const auto end = std::chrono::steady_clock::now() + limit;
  // With 1 desktop it asks for 2 and then for 1. Each number seen shows that the requests sent
  // earlier were read, and the second restores the setting.
  for (const long wanted : {start + 1, start}) {
    // Asked again now and then: a window manager that is still starting may set its own
    // number over the one asked for, and a request it never saw is not waited for.
    for (;;) {
      Xdotool({"set_num_desktops", std::to_string(wanted)});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (WaitUntil([&] { return desktops() == wanted; }, std::min<std::chrono::milliseconds>(left, 10s))) break;
      if (std::chrono::steady_clock::now() >= end) return false;
    }
  }
  return true;
}

void Desktop::Key(const std::string& keys) const {
  std::vector<std::string> arguments{"key", "--clearmodifiers", "--delay", "120"};
  // "ctrl+a Delete" gives the arguments "ctrl+a" and "Delete". For the last key find returns npos,
  // which min turns into the end of the string; doubled spaces add no empty argument.
  for (size_t at = 0; at < keys.size();) {
    const size_t end = std::min(keys.find(' ', at), keys.size());
    if (end > at) arguments.push_back(keys.substr(at, end - at));
    at = end + 1;
  }
  Xdotool(arguments);
}

void Desktop::Type(const std::string& text) const {
  EXPECT_TRUE(MapLetters(text)) << "no unused key left for the letters of \"" << text << "\"";
  // The "--" ends the options, so a text that begins with a dash is typed and not read as one.
  Xdotool({"type", "--delay", "60", "--", text});
}

// Gives each letter that no key carries a key of its own. The changes stay in the server, so a
// later call finds these letters already present; false means the free keys ran out.
bool Desktop::MapLetters(const std::string& text) const {
  ::Display* x = X(m_x);
  // The code points of the text (UTF-8) beyond ASCII, whose keysyms are the Latin-1 code
  // itself or 0x1000000 plus the code point.
  std::vector<KeySym> wanted;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, otherwise four.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character cut off by the end of the text is skipped, which keeps the loop below from
    // reading past it.
    if (length > 1 && at + static_cast<size_t>(length) <= text.size()) {
      // For the bytes C3 A9 the length is 2 and the mask 0x1F, leaving 3; the next byte adds 0x29,
      // so the code is 0xE9, which is its own keysym. Code point 0x161 would become 0x1000161.
      unsigned long code = lead & (0xFF >> (length + 1));
      for (int i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
      const KeySym symbol = code < 0x100 ? code : 0x1000000 | code;
      if (std::find(wanted.begin(), wanted.end(), symbol) == wanted.end()) wanted.push_back(symbol);
    }
    at += static_cast<size_t>(length);
  }
  // Plain ASCII text needs no change of the keyboard.
  if (wanted.empty()) return true;
  int low = 0;
  int high = 0;
  XDisplayKeycodes(x, &low, &high);
  int perKey = 0;
  KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(low), high - low + 1, &perKey);
  if (map == nullptr) return false;
  std::vector<int> unused;
  for (int code = low; code <= high; ++code) {
    // The map is one flat array with perKey symbols for each keycode, starting at the lowest
    // keycode.
    const KeySym* row = map + static_cast<ptrdiff_t>(code - low) * perKey;
    bool empty = true;
    for (int level = 0; level < perKey; ++level) {
      const KeySym symbol = row[level];
      if (symbol == NoSymbol) continue;
      empty = false;
      // A letter that some key already gives needs no new one.
      wanted.erase(std::remove(wanted.begin(), wanted.end(), symbol), wanted.end());
    }
    if (empty) unused.push_back(code);
  }
  XFree(map);
  bool mapped = true;
  for (const KeySym symbol : wanted) {
    if (unused.empty()) {
      mapped = false;
      break;
    }
    // The same letter with and without Shift.
    KeySym levels[2] = {symbol, symbol};
    XChangeKeyboardMapping(x, unused.back(), 2, levels, 1);
    unused.pop_back();
  }
  // The program learns of the change before any key that follows it.
  XSync(x, False);
  return mapped;
}

// The position is relative to the window. Move and clicks go in one xdotool call, and --sync holds
// the clicks back until the pointer has moved.
void Desktop::Click(Window window, int x, int y, int clicks, int button) const {
  // The clicks of a double click close together: the toolkit joins them only when their
  // times lie within its double-click time, which a slow typing tool may miss.
  Xdotool({"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click",
           "--repeat", std::to_string(clicks), "--delay", "40", std::to_string(button)});
}

void Desktop::Xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The environment names the private display, so the input goes there and not to the desktop the
  // tests are run from.
  Child tool(argv, Environment(), m_folder / "xdotool.log");
  // Preset to 0, which WaitForExit leaves alone on a timeout: a hanging tool then gives one
  // failure, not two, and is killed as the object goes out of scope.
  int status = 0;
  // A tool that hangs (a window that never comes) must not hang the test.
  EXPECT_TRUE(tool.WaitForExit(60s, &status)) << "xdotool did not end: " << arguments[0];
  // The log is appended to, so the text shown may include output of earlier calls.
  EXPECT_EQ(status, 0) << "xdotool " << arguments[0] << " failed:\n" << ReadText(m_folder / "xdotool.log");
}

std::vector<Rect> Desktop::WhiteRuns(Window window, int x, int minHeight) const {
  ::Display* x11 = X(m_x);
  XSync(x11, False);
  const WindowInfo info = Info(window);
  std::vector<Rect> runs;
  // The X server refuses an image of a window that is not visible or of a column outside it.
  if (!info.viewable || x < 0 || x >= info.rect.width) return runs;
  XImage* column = XGetImage(x11, window, x, 0, 1, static_cast<unsigned>(info.rect.height), AllPlanes, ZPixmap);
  if (column == nullptr) return runs;
  int start = -1;
  // Goes one step past the last row, where white is false, so that a run reaching the bottom is
  // closed too: in a height of 100 with white from 90 on, the step y = 100 adds a run of 10.
  for (int y = 0; y <= info.rect.height; ++y) {
    // The mask keeps the 24 colour bits and drops whatever the byte above them holds.
    const bool white = y < info.rect.height && (XGetPixel(column, 0, y) & 0xFFFFFF) == 0xFFFFFF;
    if (white && start < 0) start = y;
    if (!white && start >= 0) {
      if (y - start >= minHeight) runs.push_back({x, start, 1, y - start});
      start = -1;
    }
  }
  XDestroyImage(column);
  return runs;
}

Rect Desktop::InkWithin(Window window, const Rect& area) const {
  ::Display* x11 = X(m_x);
  XSync(x11, False);
  Rect ink;
  if (area.width <= 0 || area.height <= 0) return ink;
  XImage* image = XGetImage(x11, window, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image == nullptr) return ink;
  // Set the wrong way round on purpose: the first pixel that is not white replaces all four, and
  // right staying at -1 means that none was found.
  int left = area.width, top = area.height, right = -1, bottom = -1;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  XDestroyImage(image);
  // Back to window coordinates, with both ends included: for an area at 10, 20 and ink in columns
  // 3 to 7 and rows 2 to 4, the result is 13, 22 with size 5 x 3.
  if (right >= 0) ink = {area.x + left, area.y + top, right - left + 1, bottom - top + 1};
  return ink;
}

// Covers a part of the window for a moment and uncovers it again, which makes the server ask the
// program to paint that part anew.
void Desktop::LayBare(Window window, const Rect& area) const {
  ::Display* x11 = X(m_x);
  const WindowInfo info = Info(window);
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing, placing or focusing the cover, so it lands exactly on
  // the area.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(x11, DefaultScreen(x11));
  const ::Window cover =
      XCreateWindow(x11, DefaultRootWindow(x11), info.rect.x + area.x, info.rect.y + area.y,
                    static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  // The server paints the background as it maps the window, before it answers the sync.
  XMapRaised(x11, cover);
  XSync(x11, False);
  XDestroyWindow(x11, cover);
  XSync(x11, False);
}

fs::path Desktop::Screenshot(const std::string& name) const {
  const fs::path path = ScreenshotPath(name);
  // A failed write marks the test as failed but does not stop it; the path is returned either way.
  EXPECT_TRUE(WriteScreenshot(path)) << "the screen could not be written to " << path;
  return path;
}

fs::path Desktop::ScreenshotPath(const std::string& name) {
  return fs::path(QUILLORA_SCREENSHOT_DIR) / (name + ".png");
}

// Makes no check of its own, so that ScreenOnFailure can call it while a failure is being
// reported.
bool Desktop::WriteScreenshot(const fs::path& path) const {
  ::Display* x = X(m_x);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  XSync(x, False);
  const Window root = DefaultRootWindow(x);
  XWindowAttributes screen{};
  XGetWindowAttributes(x, root, &screen);
  XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(screen.width), static_cast<unsigned>(screen.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::vector<unsigned char> rgb(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
  size_t at = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int column = 0; column < screen.width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, y);  // 24-bit TrueColor
      // The conversion keeps the lowest eight bits after each shift: 0xFF8000 gives FF, 80 and 00
      // for red, green and blue.
      rgb[at++] = static_cast<unsigned char>(pixel >> 16);
      rgb[at++] = static_cast<unsigned char>(pixel >> 8);
      rgb[at++] = static_cast<unsigned char>(pixel);
    }
  }
  XDestroyImage(image);
  return WritePng(path, screen.width, screen.height, rgb);
}

std::vector<std::pair<std::string, std::string>> Desktop::Environment() const { return {{"DISPLAY", m_display}}; }

Rect Desktop::Frame(Window window) const {
  Rect frame = Info(window).rect;
  ::Display* x = X(m_x);
  // left, right, top, bottom
  const auto extents = Property<unsigned long>(x, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // Without the extents, which a window manager sets, the client area itself is returned.
  if (extents.size() != 4) return frame;
  // A client at 105, 130 of size 400 x 300 with extents 5, 5, 30, 5 has its frame at 100, 100 with
  // size 410 x 335.
  frame.x -= static_cast<int>(extents[0]);
  frame.y -= static_cast<int>(extents[2]);
  frame.width += static_cast<int>(extents[0] + extents[1]);
  frame.height += static_cast<int>(extents[2] + extents[3]);
  return frame;
}

// Returns once xdotool has ended, without waiting for the window to take the size; the caller has
// to wait for that.
void Desktop::ResizeClient(Window window, int width, int height) const {
  Xdotool({"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
}

std::string ShotName(const ::testing::TestInfo& test, const std::string& step) {
  std::string name = std::string("desktop-") + test.test_suite_name() + "-" + test.name() + "-" + step;
  // Keeps the result usable as a file name: the slash in the name of a parameterised test, as in
  // "Opens/0", becomes an underscore.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  return name;
}

std::string ShotName(const std::string& step) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test information, and the name is made from the step alone,
  // without the replacement of characters.
  return test != nullptr ? ShotName(*test, step) : "desktop-" + step;
}

}  // namespace desktop
