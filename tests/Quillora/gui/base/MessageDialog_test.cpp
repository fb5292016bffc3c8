#include "Quillora/gui/base/MessageDialog.h"

#include <thread>

#include <gtest/gtest.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include "Quillora/gui/base/DialogClose.h"

// After the toolkit's headers: Xlib's macros (None, Bool) would clash with their names.
#include <X11/Xlib.h>

namespace {

using namespace Platform;

// A button label without its mnemonic mark ('&', which GTK shows as '_').
wxString Plain(const wxString& label) {
  wxString plain = label;
  plain.Replace("&", "");
  plain.Replace("_", "");
  return plain;
}

// Each program style through a real dialog: which buttons and icon it shows, and what the
// program hears for the button pressed.
TEST(MessageDialog, StylesShowTheirButtonsAndAnswerTheirNumbers) {
  struct Case {
    uint32_t style;
    long expectedButtons;  // the dialog's button and default flags
    long expectedIcon;
    int pressed;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, wxOK, wxICON_NONE, wxID_OK, IDOK},
      {MB_OK | MB_ICONERROR, wxOK, wxICON_ERROR, wxID_CANCEL, IDOK},  // Esc on an OK box
      {MB_OKCANCEL | MB_ICONWARNING, wxOK | wxCANCEL, wxICON_WARNING, wxID_CANCEL, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, wxOK | wxCANCEL | wxCANCEL_DEFAULT, wxICON_NONE, wxID_OK, IDOK},
      {MB_YESNO | MB_ICONQUESTION, wxYES_NO, wxICON_QUESTION, wxID_YES, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, wxYES_NO | wxNO_DEFAULT, wxICON_QUESTION, wxID_NO, IDNO},
      {MB_YESNO, wxYES_NO, wxICON_NONE, wxID_CANCEL, IDNO},  // Esc on Yes/No
      {MB_YESNOCANCEL | MB_ICONINFORMATION, wxYES_NO | wxCANCEL, wxICON_INFORMATION, wxID_CANCEL, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT, wxICON_NONE, wxID_NO, IDNO},
      {MB_ABORTRETRYIGNORE, wxYES_NO | wxCANCEL, wxICON_NONE, wxID_YES, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, wxYES_NO | wxCANCEL | wxNO_DEFAULT, wxICON_NONE, wxID_NO, IDRETRY},
      {MB_ABORTRETRYIGNORE, wxYES_NO | wxCANCEL, wxICON_NONE, wxID_CANCEL, IDIGNORE},
      {MB_RETRYCANCEL, wxOK | wxCANCEL, wxICON_NONE, wxID_OK, IDRETRY},
      {MB_RETRYCANCEL, wxOK | wxCANCEL, wxICON_NONE, wxID_CANCEL, IDCANCEL},
  };
  constexpr long kButtonBits = wxOK | wxCANCEL | wxYES_NO | wxNO_DEFAULT | wxCANCEL_DEFAULT;
  constexpr long kIconBits = wxICON_NONE | wxICON_ERROR | wxICON_WARNING | wxICON_QUESTION | wxICON_INFORMATION;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << std::hex << c.style << " pressed " << std::dec << c.pressed);
    int answer = 0;
    wxTEST_DIALOG(answer = ShowMessageDialog(nullptr, "The text", c.style),
                  gui_test::ExpectMessageBox(c.pressed, [&](wxMessageDialog& box) {
                    EXPECT_EQ(box.GetMessageDialogStyle() & kButtonBits, c.expectedButtons);
                    EXPECT_EQ(box.GetMessageDialogStyle() & kIconBits, c.expectedIcon);
                    EXPECT_EQ(box.GetMessage(), "The text");
                  }));
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(MessageDialog, RelabelledButtonSets) {
  wxTEST_DIALOG(ShowMessageDialog(nullptr, "Disk error", MB_ABORTRETRYIGNORE),
                gui_test::ExpectMessageBox(wxID_CANCEL, [](wxMessageDialog& box) {
                  EXPECT_EQ(Plain(box.GetYesLabel()), "Abort");
                  EXPECT_EQ(Plain(box.GetNoLabel()), "Retry");
                  EXPECT_EQ(Plain(box.GetCancelLabel()), "Ignore");
                }));
  wxTEST_DIALOG(ShowMessageDialog(nullptr, "Server busy", MB_RETRYCANCEL),
                gui_test::ExpectMessageBox(wxID_CANCEL, [](wxMessageDialog& box) {
                  EXPECT_EQ(Plain(box.GetOKLabel()), "Retry");
                }));
}

// The lower layers' AppMessageBox becomes a real box with the program's caption.
TEST(MessageDialog, AppMessageBoxOfTheLowerLayersIsARealDialog) {
  int answer = 0;
  wxTEST_DIALOG(answer = ::AppMessageBox("Are you sure you want to delete the selection?",
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
                gui_test::ExpectMessageBox(wxID_YES, [](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetTitle()), LoadResourceString(AFX_IDS_APP_TITLE));
                  EXPECT_EQ(box.GetMessage(), "Are you sure you want to delete the selection?");
                }));
  EXPECT_EQ(answer, IDYES);

  wxTEST_DIALOG(answer = AppMessageBox(static_cast<wxWindow*>(nullptr), "Gr\xC3\xBC\xC3\x9F" "e", MB_OKCANCEL),
                gui_test::ExpectMessageBox(wxID_CANCEL, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), wxString(L"Gr\u00FC\u00DFe"));
                }));
  EXPECT_EQ(answer, IDCANCEL);
}

// The width of the viewable top-level X window with that name; 0 when there is none.
int ShownWidth(const std::string& name) {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 0;
  int width = 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      char* title = nullptr;
      if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
          XFetchName(x, children[i], &title) != 0 && title != nullptr && name == title)
        width = attributes.width;
      if (title != nullptr) XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(x);
  return width;
}

// A box with a short text is still wide enough for its title in a bold face and the
// frame's icon and buttons: the window manager shows the title whole, not "Bran... llora".
TEST(MessageDialog, AShortBoxIsWideEnoughForItsTitle) {
  gui_test::RealDialogs real([](wxDialog& dialog) { return dynamic_cast<wxMessageDialog*>(&dialog) != nullptr; });
  const std::string title = LoadResourceString(AFX_IDS_APP_TITLE);
  int width = 0;
  wxTimer look;
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if ((width = ShownWidth(title)) == 0) return;
    look.Stop();
    if (wxWindow* box = gui_test::RealDialogs::Current()) CancelRunningDialog(*static_cast<wxDialog*>(box));
  });
  look.Start(100);
  ShowMessageDialog(nullptr, "Unable to insert!", MB_OK | MB_ICONERROR);
  look.Stop();
  wxScreenDC screen;
  screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
  EXPECT_GE(width, screen.GetTextExtent(title).x + 100);
}

// A worker thread gets no window (it would wait on the GUI thread): the default button.
TEST(MessageDialog, BoxOfAnotherThreadAnswersItsDefaultButton) {
  int answer = 0;
  std::thread worker([&] { answer = ::AppMessageBox("From the worker", MB_YESNO | MB_DEFBUTTON2); });
  worker.join();
  EXPECT_EQ(answer, IDNO);
}

}  // namespace

