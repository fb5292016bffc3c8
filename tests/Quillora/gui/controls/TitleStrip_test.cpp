/*
 * Paints the title strip into an off-screen image and checks single pixels and whole rectangles of
 * it for the strip colour, for white text and for red. Red is the backdrop handed to the renderer,
 * so a red pixel left over means that Draw missed a spot. Draw takes the size as an argument, so
 * the image can be wider or narrower than the real window. The strip is a child of the frame and
 * goes when the frame is destroyed.
 */
#include "Quillora/gui/controls/TitleStrip.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/harness/Pixels.h"

namespace {

using gui_test::AnyPixel;
using gui_test::PixelAt;

wxImage Render(const COutlookTitleCtrl& strip, const wxSize& size) {
  return gui_test::Render(size, *wxRED, [&](wxDC& dc, const wxSize& s) { strip.Draw(dc, s); });
}

TEST(TitleStrip, TextSetBeforeTheWindowExistsIsPaintedWhiteOnTheStripColour) {
  COutlookTitleCtrl* strip = new COutlookTitleCtrl;
  strip->SetTitle("Autoresponders");  // no window yet: only stored
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Title strip", wxDefaultPosition, wxSize(400, 80));
  ASSERT_TRUE(strip->Create(frame));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(strip, 0, wxEXPAND);
  sizer->Add(new wxWindow(frame, wxID_ANY), 1, wxEXPAND);
  frame->SetSizer(sizer);
  strip->SetMinSize(wxSize(-1, 22));
  frame->Show();
  frame->Layout();
  EXPECT_EQ(strip->GetTitle(), "Autoresponders");
  EXPECT_TRUE(strip->GetTitleFont().GetWeight() == wxFONTWEIGHT_BOLD);
  EXPECT_EQ(strip->GetTitleFont().GetPointSize(), 12);

  const wxSize size(400, 22);
  const wxImage image = Render(*strip, size);
  EXPECT_EQ(PixelAt(image, 0, 0), COutlookTitleCtrl::kBackground);
  // Pixels count from zero, so 399, 21 is the bottom right corner of a 400 by 22 image.
  EXPECT_EQ(PixelAt(image, 399, 21), COutlookTitleCtrl::kBackground);
  EXPECT_EQ(PixelAt(image, 2, 11), COutlookTitleCtrl::kBackground);  // left of the text
  EXPECT_FALSE(AnyPixel(image, wxRect(0, 0, COutlookTitleCtrl::kTextLeft, 22), *wxWHITE));
  EXPECT_TRUE(AnyPixel(image, wxRect(COutlookTitleCtrl::kTextLeft, 0, 60, 22), *wxWHITE));
  EXPECT_FALSE(AnyPixel(image, wxRect(0, 0, 400, 22), *wxRED));  // all of it filled

  strip->SetTitle("Events");
  EXPECT_EQ(strip->GetTitle(), "Events");
  gui_test::SaveScreenshot(frame, "title-strip");
  // Destroy on a top-level window is deferred, so the event loop has to run for a moment before
  // the next test.
  frame->Destroy();
  gui_test::Pump(20);
}

TEST(TitleStrip, LongTextRunsPastTheRightEdgeWithoutEllipsis) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Title strip");
  COutlookTitleCtrl* strip = new COutlookTitleCtrl;
  ASSERT_TRUE(strip->Create(frame));
  strip->SetTitle("Autoresponders Autoresponders Autoresponders Autoresponders");
  const wxSize size(120, 22);
  const wxImage image = Render(*strip, size);
  // White text reaches the last columns: drawn whole and cut by the edge, no "..." gap.
  EXPECT_TRUE(AnyPixel(image, wxRect(110, 0, 10, 22), *wxWHITE));
  frame->Destroy();
  gui_test::Pump(20);
}

TEST(TitleStrip, EmptyTextPaintsOnlyTheStrip) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Title strip");
  COutlookTitleCtrl* strip = new COutlookTitleCtrl;
  ASSERT_TRUE(strip->Create(frame));
  const wxImage image = Render(*strip, wxSize(100, 22));
  // No title was ever set. The check covers the full 100 by 22 area, so it rules out stray text as
  // well as unpainted red.
  EXPECT_FALSE(gui_test::AnyPixelOtherThan(image, wxRect(0, 0, 100, 22), COutlookTitleCtrl::kBackground));
  frame->Destroy();
  gui_test::Pump(20);
}

}  // namespace
