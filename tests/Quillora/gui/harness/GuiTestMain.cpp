// The main of every GUI test program: one application object for all its tests.
#include "tests/Quillora/gui/harness/GuiTest.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/WxText.h"

namespace gui_test {
namespace {

std::filesystem::path g_root;
std::vector<std::function<bool(wxDialog&)>> g_realDialogs;  // of the RealDialogs alive
wxDialog* g_realDialog = nullptr;                             // running for real now

// Answers every dialog that reaches it (none of the test's wxTEST_DIALOG expectations
// took it) with Cancel, and fails the running test; while the test asks for real
// dialogs, lets it run.
class FallBackDialogHook : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    for (const auto& accepts : g_realDialogs) {
      if (accepts(*dialog)) {
        g_realDialog = dialog;
        return wxID_NONE;
      }
    }
    ADD_FAILURE() << "Unexpected modal dialog \"" << ToUtf8(dialog->GetTitle()) << "\" ("
                  << dialog->GetClassInfo()->GetClassName() << "): answered Cancel";
    return wxID_CANCEL;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog == g_realDialog) g_realDialog = nullptr;
  }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(ToUtf8(file).c_str(), line)
      << "wxWidgets assertion " << ToUtf8(cond) << " in " << ToUtf8(func) << ": " << ToUtf8(msg);
}

void MakePrivateHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillora-gui-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  g_root = pattern;
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}};
  for (const auto& [variable, folder] : folders) {
    std::filesystem::create_directories(g_root / folder);
    ::setenv(variable, (g_root / folder).c_str(), 1);
  }
}

}  // namespace

const std::filesystem::path& TempRoot() { return g_root; }

namespace {

// Pending events, then the idle work (controls that lay out or repaint on idle).
void DispatchOnce() {
  wxTheApp->Yield(true);
  wxTheApp->ProcessIdle();
}

}  // namespace

void Pump(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    DispatchOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMilliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    DispatchOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

wxImage CaptureScreen(wxWindow* window) {
  Pump(150);  // the X server draws what the toolkit sent
  const wxRect rect = window->GetScreenRect();
  wxImage image(rect.width, rect.height, true);
  // A connection of our own reads the server's pixels as they are now (a screen device
  // context of the toolkit keeps answering with what the screen showed at its first use).
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    ADD_FAILURE() << "the X server cannot be reached";
    return image;
  }
  XImage* pixels = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                             static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  if (pixels == nullptr) {
    ADD_FAILURE() << "the screen cannot be read";
  } else {
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long pixel = XGetPixel(pixels, x, y);  // 24-bit TrueColor, as Xvfb's screen
        image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      }
    }
    XDestroyImage(pixels);
  }
  XCloseDisplay(display);
  return image;
}

std::filesystem::path SaveScreenshot(wxWindow* window, const std::string& name) {
  window->Raise();
  const wxImage image = CaptureScreen(window);
  const std::filesystem::path folder = QUILLORA_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / (name + ".png");
  EXPECT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG)) << path;
  return path;
}

RealDialogs::RealDialogs(std::function<bool(wxDialog& dialog)> accepts) { g_realDialogs.push_back(std::move(accepts)); }
RealDialogs::~RealDialogs() { g_realDialogs.pop_back(); }
wxDialog* RealDialogs::Current() { return g_realDialog; }

void Click(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace gui_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  gui_test::MakePrivateHome();
  int result = 1;
  {
    // The toolkit sees only the program's name: the test options are gtest's.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new CGuiApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
      std::fprintf(stderr, "The window toolkit cannot start (no display?)\n");
    } else if (!wxTheApp->CallOnInit()) {
      std::fprintf(stderr, "The application object did not start\n");
      wxEntryCleanup();
    } else {
      wxImage::AddHandler(new wxPNGHandler);
      wxSetAssertHandler(gui_test::FailOnAssert);
      gui_test::FallBackDialogHook fallBack;
      fallBack.Register();
      result = RUN_ALL_TESTS();
      fallBack.Unregister();
      // Windows a test left are closed before the toolkit goes.
      for (wxWindow* window : wxTopLevelWindows) window->Destroy();
      gui_test::Pump(50);
      wxTheApp->OnExit();
      wxEntryCleanup();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(gui_test::g_root, ignored);
  return result;
}
