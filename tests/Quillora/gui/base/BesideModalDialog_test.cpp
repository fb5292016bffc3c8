// A window shown beside a running modal dialog, then closed, gives the input back to the
// dialog: a click on the dialog's button, made as real X input, reaches it. While open, the
// window beside held the toolkit's input grab of the program; a grab left on it once it is
// hidden would swallow every click of the dialog beneath, and the dialog would look alive
// and take none. Synchronous and in one process, so no load of the machine changes the
// order of what happens (the desktop tests meet the same fault only when the window manager
// happens to hand the focus to a blocked window).
#include "Quillora/gui/base/BesideModalDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "Quillora/gui/base/NativeWindow.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

TEST(BesideModalDialog, ClosedItLeavesTheClicksToTheDialogBeneath) {
  gui_test::RealDialogs real([](wxDialog& dialog) { return dialog.GetTitle() == "Beneath"; });
  wxDialog dialog(nullptr, wxID_ANY, "Beneath", wxPoint(40, 40), wxSize(320, 200));
  auto* ok = new wxButton(&dialog, wxID_OK, "OK", wxPoint(20, 20), wxSize(140, 50));
  auto* beside = new wxFrame(nullptr, wxID_ANY, "Beside", wxPoint(420, 40), wxSize(240, 160));
  bool clicked = false;
  wxTheApp->CallAfter([&] {
    ShowBesideModalDialog(*beside);
    ASSERT_TRUE(gui_test::WaitFor([&] { return beside->IsShownOnScreen(); }));
    // Closed as its close box or Escape closes it: hidden, kept for later.
    beside->Hide();
    // Back to an ordinary window, as it becomes once off the screen.
    ASSERT_TRUE(gui_test::WaitFor([&] { return GetWindowKind(*beside) == WindowKind::Normal; }));
    gui_test::Pump(50);
    wxUIActionSimulator mouse;
    mouse.MouseMove(ok->ClientToScreen(wxPoint(ok->GetClientSize().x / 2, ok->GetClientSize().y / 2)));
    gui_test::Pump(30);
    mouse.MouseClick();
    clicked = true;
  });
  // A click that never arrives ends the dialog with Cancel, after a bound long enough for a
  // loaded machine.
  wxTimer limit;
  limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialog.EndModal(wxID_CANCEL); });
  limit.StartOnce(30000);
  EXPECT_EQ(dialog.ShowModal(), wxID_OK) << (clicked ? "the click on OK went nowhere" : "nothing was clicked");
  limit.Stop();
  beside->Destroy();
  gui_test::Pump(20);
}

}  // namespace
