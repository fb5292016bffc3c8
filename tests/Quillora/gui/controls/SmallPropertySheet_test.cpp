/*
 * Checks that a property sheet shrinks to its active page when that page is smaller than the area
 * laid out for all pages. Each test builds a wizard sheet with two pages of given sizes. The
 * shrinking tests build it twice, once with the larger first page active as a reference and once
 * with the second, and compare size and button position.
 */
#include "Quillora/gui/controls/SmallPropertySheet.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/controls/Separator.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// A page whose best size is a given size.
class SizedPage : public CPropertyPage {
 public:
  SizedPage(const wxString& title, wxSize size) : CPropertyPage(title), size_(size) {}

 protected:
  void CreateControls() override {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new CSeparator(this, wxID_ANY, "Connection"), 0, wxEXPAND | wxALL, 5);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Dial this connection when needed"), 0, wxALL, 5);
    SetSizer(sizer);
    // The minimum size makes the page ask for size_, although its few controls need less.
    SetMinSize(size_);
  }

 private:
  wxSize size_;
};

// Size and position are copied when the sheet is built. okPosition is read from the Cancel button.
// The sheet is not owned here, so the test has to destroy it.
struct Built {
  CSmallPropertySheet* sheet;
  wxSize size;
  wxPoint okPosition;
};

// The same sheet laid out as an ordinary sheet would be, then fitted.
Built Build(int firstPage, wxSize (*sizes)[2]) {
  // The first active page is given before any page exists. Mode and pages must be in place before
  // Build, which lays out the sheet.
  auto* sheet = new CSmallPropertySheet("Setup", nullptr, static_cast<size_t>(firstPage));
  sheet->SetWizardMode();
  sheet->AddPage(new SizedPage("Welcome", (*sizes)[0]));
  sheet->AddPage(new SizedPage("Connection", (*sizes)[1]));
  sheet->Build();
  sheet->Show();
  gui_test::Pump(30);
  return {sheet, sheet->GetSize(), sheet->FindWindow(wxID_CANCEL)->GetPosition()};
}

TEST(SmallPropertySheet, ActivePageAsLargeAsThePageAreaChangesNothing) {
  wxSize sizes[2] = {wxSize(420, 260), wxSize(380, 260)};
  Built built = Build(0, &sizes);
  // The page area takes the largest page, 420 x 260, and the active page fills it, so nothing is
  // cut off.
  EXPECT_EQ(built.sheet->GetFitDelta(), wxSize(0, 0));
  EXPECT_EQ(built.sheet->GetPageAreaSize(), wxSize(420, 260));
  gui_test::SaveScreenshot(built.sheet, "small-property-sheet");
  built.sheet->Destroy();
  gui_test::Pump(20);
}

TEST(SmallPropertySheet, NarrowerActivePageNarrowsTheSheetAndMovesTheButtons) {
  wxSize sizes[2] = {wxSize(420, 260), wxSize(410, 260)};
  // Laid out for the largest page, with the first page active: the reference.
  Built reference = Build(0, &sizes);
  // The second page active: 10 pixels narrower than the page area.
  Built fitted = Build(1, &sizes);
  // The area is 420 wide for the first page and the active page 410, so 10 comes off the width;
  // both heights are 260.
  EXPECT_EQ(fitted.sheet->GetFitDelta(), wxSize(10, 0));
  EXPECT_EQ(fitted.size, reference.size - wxSize(10, 0));
  EXPECT_EQ(fitted.sheet->GetPageAreaSize(), wxSize(410, 260));
  // The button keeps its distance from the right edge, so it moves left by the same 10 pixels.
  EXPECT_EQ(fitted.okPosition, reference.okPosition - wxPoint(10, 0));
  reference.sheet->Destroy();
  fitted.sheet->Destroy();
  gui_test::Pump(20);
}

TEST(SmallPropertySheet, LowerActivePageMakesTheSheetLower) {
  wxSize sizes[2] = {wxSize(420, 260), wxSize(420, 240)};
  Built reference = Build(0, &sizes);
  Built fitted = Build(1, &sizes);
  // 260 - 240 = 20 pixels come off the height; the widths are equal.
  EXPECT_EQ(fitted.sheet->GetFitDelta(), wxSize(0, 20));
  EXPECT_EQ(fitted.size, reference.size - wxSize(0, 20));
  EXPECT_EQ(fitted.sheet->GetPageAreaSize(), wxSize(420, 240));
  // The buttons stay below the page.
  EXPECT_EQ(fitted.okPosition.x, reference.okPosition.x);
  // A lower page pulls the button up by those 20 pixels, while its x stays the same.
  EXPECT_EQ(fitted.okPosition.y, reference.okPosition.y - 20);
  reference.sheet->Destroy();
  fitted.sheet->Destroy();
  gui_test::Pump(20);
}

}  // namespace
