/*
 * Checks a separator that draws an etched line, a shadow line beside a highlight line, with an
 * optional caption. The drawing tests run Draw on an image and look at single pixels, with
 * positions worked from the control's size and the measured caption. The caption rules are read
 * from GetDrawnCaption, without looking at pixels. The last test places separators in a sizer and
 * checks that each caption fits its control.
 */
#include "Quillora/gui/controls/Separator.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/harness/Pixels.h"

namespace {

using gui_test::AnyPixel;
using gui_test::PixelAt;

class SeparatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = new wxDialog(nullptr, wxID_ANY, "Separators");
    dialog_->Show();
  }
  void TearDown() override {
    dialog_->Destroy();
    gui_test::Pump(20);
  }
  // Draws at the control's own size into an image instead of reading the screen, so the result
  // does not depend on the window being painted or uncovered.
  wxImage Render(CSeparator* separator) {
    return gui_test::Render(separator->GetSize(), *wxRED,
                            [&](wxDC& dc, const wxSize& size) { separator->Draw(dc, size); });
  }
  // Asked from the system, because the theme decides these colours; fixed values would fail under
  // another one.
  const wxColour shadow_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour highlight_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  wxDialog* dialog_ = nullptr;
};

TEST_F(SeparatorTest, EmptyTextDrawsOneEtchedLineOverTheWidth) {
  auto* line = new CSeparator(dialog_, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(300, 2));
  ASSERT_EQ(line->GetSize(), wxSize(300, 2));
  const wxImage image = Render(line);
  // Row 0 is shadow and row 1 highlight. 298 is the last shadow column, since column 299 already
  // belongs to the right side of the outline.
  for (int x : {0, 1, 150, 298}) {
    EXPECT_EQ(PixelAt(image, x, 0), shadow_) << x;
    EXPECT_EQ(PixelAt(image, x, 1), highlight_) << x;
  }
  EXPECT_EQ(PixelAt(image, 299, 0), highlight_);  // the outline's right side
}

TEST_F(SeparatorTest, HigherThanWideDrawsAVerticalLineAndNoText) {
  // Height 60 against width 10 turns the line upright. It starts at 10 / 2 = 5 with the shadow and
  // has the highlight at 6. The samples keep away from both ends.
  auto* line = new CSeparator(dialog_, wxID_ANY, "Ignored", wxPoint(0, 0), wxSize(10, 60));
  const wxImage image = Render(line);
  for (int y : {1, 30, 58}) {
    EXPECT_EQ(PixelAt(image, 5, y), shadow_) << y;     // at w / 2
    EXPECT_EQ(PixelAt(image, 6, y), highlight_) << y;
    EXPECT_NE(PixelAt(image, 3, y), shadow_) << y;
  }
  EXPECT_EQ(line->GetDrawnCaption(), "");
}

TEST_F(SeparatorTest, CaptionIsPaddedByAlignmentAndTheLineStopsAtIt) {
  struct Case {
    long style;
    const char* text;
    const char* drawn;
  };
  // Two blanks go on each side of the caption that faces the line: after it by default, on both
  // sides when centred, before it when aligned right. A single "&" marks a mnemonic and is
  // dropped, and "&&" becomes "&", unless kSeparatorNoPrefix keeps the text as it stands.
  const Case cases[] = {
      {0, "General", "General  "},
      {wxALIGN_CENTRE_HORIZONTAL, "General", "  General  "},
      {wxALIGN_RIGHT, "General", "  General"},
      {0, "&Incoming mail", "Incoming mail  "},
      {kSeparatorNoPrefix, "Header && footer", "Header && footer  "},
      {0, "Header && footer", "Header & footer  "},
  };
  for (const Case& c : cases) {
    auto* separator = new CSeparator(dialog_, wxID_ANY, c.text, wxDefaultPosition, wxSize(300, -1), c.style);
    EXPECT_EQ(separator->GetDrawnCaption(), c.drawn) << c.text;
  }

  auto* left = new CSeparator(dialog_, wxID_ANY, "General", wxPoint(0, 0), wxSize(300, -1));
  const wxSize size = left->GetSize();
  const wxImage image = Render(left);
  wxClientDC dc(left);
  dc.SetFont(left->GetFont());
  // Measured with the two blanks and in the control's own font, so it gives the place where the
  // line should begin.
  const int captionEnd = dc.GetTextExtent("General  ").x;
  const int lineY = size.y / 2;
  // No line under the caption, then the line from two blanks after it to the right edge.
  EXPECT_FALSE(AnyPixel(image, wxRect(0, lineY, captionEnd - 1, 1), shadow_));
  EXPECT_EQ(PixelAt(image, captionEnd + 1, lineY), shadow_);
  // Column size.x - 2, because the last column is the highlighted right side, as in the test
  // without a caption.
  EXPECT_EQ(PixelAt(image, size.x - 2, lineY), shadow_);
  EXPECT_EQ(PixelAt(image, size.x - 2, lineY + 1), highlight_);
  // The text itself is drawn in the caption's place.
  EXPECT_TRUE(gui_test::AnyPixelOtherThan(image, wxRect(0, 0, captionEnd, size.y), left->GetBackgroundColour()));

  auto* right = new CSeparator(dialog_, wxID_ANY, "General", wxPoint(0, 0), wxSize(300, -1), wxALIGN_RIGHT);
  const wxImage rightImage = Render(right);
  // Aligned right, the line begins at the left edge. lineY still holds, because both controls have
  // the same text and a height they chose themselves.
  EXPECT_EQ(PixelAt(rightImage, 1, lineY), shadow_);
  // The caption takes the last captionEnd pixels. If that is 60, columns 241 to 299 must be free
  // of the line.
  EXPECT_FALSE(AnyPixel(rightImage, wxRect(300 - captionEnd + 1, lineY, captionEnd - 1, 1), shadow_));
}

TEST_F(SeparatorTest, BestSizeFitsTheCaptionAndScreenshotShowsItWhole) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new CSeparator(dialog_, wxID_ANY, "Incoming mail"), 0, wxEXPAND | wxALL, 8);
  sizer->Add(new wxStaticText(dialog_, wxID_ANY, "POP3 server:"), 0, wxLEFT, 16);
  sizer->Add(new CSeparator(dialog_, wxID_ANY, "Header customization", wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL),
             0, wxEXPAND | wxALL, 8);
  auto* disabled = new CSeparator(dialog_, wxID_ANY, "Disabled caption");
  sizer->Add(disabled, 0, wxEXPAND | wxALL, 8);
  disabled->Enable(false);
  // Wider than high once the sizer expands it, so the line is horizontal; the 10 x 40 one in the
  // row below is higher than wide and draws an upright line.
  sizer->Add(new CSeparator(dialog_, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 2)), 0,
             wxEXPAND | wxALL, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(dialog_, wxID_ANY, "Left"));
  row->Add(new CSeparator(dialog_, wxID_ANY, wxString(), wxDefaultPosition, wxSize(10, 40)), 0, wxLEFT | wxRIGHT, 8);
  row->Add(new wxStaticText(dialog_, wxID_ANY, "Right"));
  sizer->Add(row, 0, wxALL, 8);
  dialog_->SetSizerAndFit(sizer);
  // The -1 keeps the height that the fit has just worked out; only the width changes.
  dialog_->SetSize(wxSize(360, -1));

  wxClientDC dc(dialog_);
  for (wxWindow* child : dialog_->GetChildren()) {
    // The dialog's children include static texts and separators without a caption. Neither has a
    // caption to measure, so both are passed over.
    if (auto* separator = dynamic_cast<CSeparator*>(child); separator != nullptr && !separator->GetLabel().empty()) {
      dc.SetFont(separator->GetFont());
      // Measures the padded caption, not the label, since the blanks and the removed "&" change
      // its width.
      const wxSize text = dc.GetTextExtent(separator->GetDrawnCaption());
      EXPECT_GE(separator->GetSize().x, text.x) << separator->GetLabel();
      EXPECT_GE(separator->GetSize().y, text.y) << separator->GetLabel();
    }
  }
  EXPECT_FALSE(disabled->IsEnabled());
  gui_test::SaveScreenshot(dialog_, "separator");
}

}  // namespace
