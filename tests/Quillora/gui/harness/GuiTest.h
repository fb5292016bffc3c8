// What GUI tests share: the one application object of the test program, waiting for
// events, screenshots, and a check that no dialog was left for the fall-back hook.
//
// The test program's main (GuiTestMain.cpp) points HOME and the XDG folders at a fresh
// temporary folder, starts one CGuiApp for all the program's tests, and registers a
// fall-back modal-dialog hook: a dialog that no wxTEST_DIALOG expects is answered with
// Cancel and fails the running test, so a test never hangs on a box. A wxWidgets assertion
// fails the running test as well.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

class wxDialog;
class wxWindow;

namespace gui_test {

// The temporary folder that HOME and the XDG folders are in.
const std::filesystem::path& TempRoot();

// Dispatches pending events (and idle work) for about the given time.
void Pump(int milliseconds = 50);

// Dispatches events until done() answers true or the time is up; answers done(). The
// default limit is generous: on a loaded machine the X server and WebKit answer late, and
// the limit is only there to end a wait for something that never comes.
bool WaitFor(const std::function<bool()>& done, int timeoutMilliseconds = 30000);

// What the screen shows of the window now (after its pending drawing).
wxImage CaptureScreen(wxWindow* window);

// Writes the window's picture, as shown on the screen, to build/screenshots/<name>.png
// and answers the path. For review only; tests never compare pixels of it.
std::filesystem::path SaveScreenshot(wxWindow* window, const std::string& name);

// Sends the button's click event, as a click would.
void Click(wxWindow* button);

// While one exists, a modal dialog that its test accepts and no wxTEST_DIALOG expectation
// takes is shown and runs for real (the test drives it with simulated input, from a
// timer or CallAfter), instead of being answered with Cancel.
class RealDialogs {
 public:
  explicit RealDialogs(std::function<bool(wxDialog& dialog)> accepts);
  ~RealDialogs();
  // The dialog running for real now (toolkit dialogs such as the file chooser are not in
  // the list of top-level windows); null when none is.
  static wxDialog* Current();
  RealDialogs(const RealDialogs&) = delete;
  RealDialogs& operator=(const RealDialogs&) = delete;
};

// A wxTEST_DIALOG expectation of a message box that lets the test look at the box (its
// text, caption and style) and answers it with the given button id (wxID_YES, ...).
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
 public:
  using Inspect = std::function<void(wxMessageDialog& box)>;
  ExpectMessageBox(int answer, Inspect inspect) : m_answer(answer), m_inspect(std::move(inspect)) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    if (m_inspect) m_inspect(*box);
    return m_answer;
  }

 private:
  int m_answer;
  Inspect m_inspect;
};

// A wxTEST_DIALOG expectation of one of our dialogs of class T: run(dialog) works it as
// the user would and answers what ShowModal returns.
template <class T>
class ExpectModal : public wxExpectModalBase<T, ExpectModal<T>> {
 public:
  using Run = std::function<int(T& dialog)>;
  explicit ExpectModal(Run run) : m_run(std::move(run)) {}

 protected:
  int OnInvoked(T* dialog) const override { return m_run(*dialog); }

 private:
  Run m_run;
};

}  // namespace gui_test
