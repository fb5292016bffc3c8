// The About box: the picture pair by colour depth, the layout that follows the pictures'
// sizes, and the message instead of the box when a picture is missing.
#include "Quillora/gui/about/AboutDlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

// The replaced depth query ignores its window argument, so passing a null window is enough. A
// depth of 8 must choose the "16" pair and 24 the "256" pair.
TEST(AboutDlg, ThePicturesFollowTheColourDepth) {
  SetDisplayColorDepthQuery([](const wxWindow*) { return 8; });
  EXPECT_EQ(AboutPictureFiles(IsHighColorDisplay(nullptr)),
            (std::pair<std::string, std::string>{"Images/Left16.bmp", "Images/Top16.bmp"}));
  SetDisplayColorDepthQuery([](const wxWindow*) { return 24; });
  EXPECT_EQ(AboutPictureFiles(IsHighColorDisplay(nullptr)),
            (std::pair<std::string, std::string>{"Images/Left256.bmp", "Images/Top256.bmp"}));
  // The query is shared state that outlasts this test, so the stub is taken out again; otherwise
  // later tests would still be told 24.
  SetDisplayColorDepthQuery({});
}

TEST(AboutDlg, TheLayoutFollowsThePictures) {
  for (const bool high : {true, false}) {
    const auto [leftFile, topFile] = AboutPictureFiles(high);
    const wxBitmap left(wxString(JoinPath(GetProgramFolder(), leftFile)), wxBITMAP_TYPE_BMP);
    const wxBitmap top(wxString(JoinPath(GetProgramFolder(), topFile)), wxBITMAP_TYPE_BMP);
    // Stops before a dialog is built, since every expected position below is computed from the
    // bitmaps' sizes.
    ASSERT_TRUE(left.IsOk() && top.IsOk()) << leftFile;
    CAboutDlg dialog(nullptr, left, top);
    dialog.Show();
    gui_test::Pump(50);
    const wxRect leftRect = dialog.FindWindow(IDC_ABOUT_LEFT_PICTURE)->GetRect();
    const wxRect topRect = dialog.FindWindow(IDC_ABOUT_TOP_PICTURE)->GetRect();
    EXPECT_EQ(leftRect, wxRect(10, 15, left.GetWidth(), left.GetHeight()));
    // wxRect's right edge is inclusive: a left picture 100 wide at x 10 ends at 109, so the top
    // picture starts at 110 with no gap.
    EXPECT_EQ(topRect.GetPosition(), wxPoint(leftRect.GetRight() + 1, 15));
    const wxRect version = dialog.FindWindow(IDC_ABOUT_VERSION)->GetRect();
    // Counting the inclusive edges, this leaves 10 free pixels beside the left picture and 6 below
    // the top one.
    EXPECT_EQ(version.GetPosition(), wxPoint(leftRect.GetRight() + 11, topRect.GetBottom() + 7));
    EXPECT_EQ(dialog.FindWindow(IDC_ABOUT_VERSION)->GetLabel(), GetProductVersionString());
    const wxRect visit = dialog.FindWindow(IDC_ABOUT_VISIT)->GetRect();
    EXPECT_EQ(dialog.FindWindow(IDC_ABOUT_LINK)->GetPosition(), wxPoint(visit.GetRight() + 1, visit.GetTop()));
    // The width is that of the whole window, borders included, while the height below is the
    // client area's: 15 above the left picture plus 10 under it.
    EXPECT_EQ(dialog.GetSize().GetWidth(), left.GetWidth() + top.GetWidth() + 25);
    EXPECT_EQ(dialog.GetClientSize().GetHeight(), left.GetHeight() + 25);
    const wxRect ok = dialog.FindWindow(wxID_OK)->GetRect();
    EXPECT_EQ(ok.GetRight() + 1, dialog.GetClientSize().GetWidth() - 15);
    EXPECT_EQ(ok.GetBottom(), leftRect.GetBottom());
    // Every text fits inside the box.
    for (int id : {IDC_ABOUT_VERSION, IDC_ABOUT_COPYRIGHT, IDC_ABOUT_VISIT, IDC_ABOUT_LINK, IDC_ABOUT_LATEST}) {
      wxWindow* text = dialog.FindWindow(id);
      EXPECT_LE(text->GetRect().GetRight(), dialog.GetClientSize().GetWidth()) << id;
      // Catches a label cut off by its own control, which the check against the box's edge would
      // miss.
      EXPECT_GE(text->GetSize().GetWidth(), text->GetBestSize().GetWidth()) << id;
    }
    gui_test::SaveScreenshot(&dialog, high ? "about" : "about_16");
  }
}

TEST(AboutDlg, AMissingPictureGivesTheMessageAndNoBox) {
  // This picture belongs to the high colour pair, so the test relies on the display reporting high
  // colour.
  const fs::path picture = fs::path(GetProgramFolder()) / "Images/Top256.bmp";
  const fs::path aside = picture.string() + ".aside";
  fs::rename(picture, aside);
  std::string text;
  bool shown = true;
  wxTEST_DIALOG(shown = RunAboutDialog(nullptr),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { text = box.GetMessage().ToStdString(); }));
  // Put back before the checks, because the second run below needs the picture in place.
  fs::rename(aside, picture);
  EXPECT_FALSE(shown);
  EXPECT_EQ(text, "One or more bitmaps used by the About dialog box could not be loaded. ");

  // With the picture restored the same call must open the box, so the earlier failure leaves
  // nothing behind.
  wxTEST_DIALOG(shown = RunAboutDialog(nullptr), gui_test::ExpectModal<CAboutDlg>([](CAboutDlg&) { return wxID_OK; }));
  EXPECT_TRUE(shown);
}

}  // namespace
