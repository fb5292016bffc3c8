/*
 * Checks the hint that a list shows while it is empty, and the helpers that select and deselect
 * rows. The hint is judged by pixels captured from the screen, so a test adds its list and columns
 * first, then shows the frame and lets it paint, and only then captures. Positions are relative to
 * the items window, which leaves the header out.
 */
#include "Quillora/gui/controls/ListCtrlEx.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/harness/Pixels.h"

namespace {

// The frame stays hidden until ShowFrame, so a test can set up columns and size before the first
// paint.
class ListCtrlExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "List", wxPoint(0, 0), wxSize(400, 260));
    sizer_ = new wxBoxSizer(wxHORIZONTAL);
    frame_->SetSizer(sizer_);
  }
  void TearDown() override {
    // Deletes the frame at once, and with it the list and the sizer it owns.
    delete frame_;
    gui_test::Pump(20);
  }
  CListCtrlEx* AddList(long style, const wxString& emptyText = wxString()) {
    auto* list = new CListCtrlEx(frame_, wxID_ANY, style, emptyText);
    sizer_->Add(list, 1, wxEXPAND | wxALL, 4);
    return list;
  }
  void ShowFrame() {
    frame_->Show();
    frame_->Layout();
    // Gives the list time to paint; a capture taken earlier could show a blank window.
    gui_test::Pump(150);
  }
  // What the screen shows of the list's items window.
  static wxImage Capture(CListCtrlEx* list) {
    return gui_test::CaptureScreen(list->GetItemsWindow());
  }
  // Any pixel that differs from the window background counts as text, so a row's text counts as
  // much as the hint.
  static bool ShowsText(const wxImage& image, const wxRect& rect) {
    return gui_test::AnyPixelOtherThan(image, rect, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  }
  wxFrame* frame_ = nullptr;
  wxBoxSizer* sizer_ = nullptr;
};

TEST_F(ListCtrlExTest, EmptyReportListShowsTheHintBelowItsHeaderUntilItHasItems) {
  CListCtrlEx* list = AddList(wxLC_REPORT);
  list->InsertColumn(0, "Email", wxLIST_FORMAT_LEFT, 150);
  list->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, 150);
  ShowFrame();
  EXPECT_EQ(list->GetEmptyText(), "There are no items in this view.");
  // The items window starts below the header; the hint 10 pixels further down.
  wxWindow* items = list->GetItemsWindow();
  EXPECT_GT(items->GetPosition().y, 0);
  EXPECT_EQ(list->GetEmptyTextRect().y, CListCtrlEx::kEmptyTextTop);

  wxImage image = Capture(list);
  const int width = image.GetWidth();
  EXPECT_FALSE(ShowsText(image, wxRect(0, 0, width, CListCtrlEx::kEmptyTextTop)));
  EXPECT_TRUE(ShowsText(image, wxRect(0, CListCtrlEx::kEmptyTextTop, width, 30)));
  // Centred: as much room on the left of the text as on its right.
  int left = width, right = 0;
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  // Finds the outermost text columns within the hint's first 30 pixels. left starts at the far
  // right and right at 0, so the first text pixel replaces both.
  for (int y = CListCtrlEx::kEmptyTextTop; y < CListCtrlEx::kEmptyTextTop + 30; ++y)
    for (int x = 0; x < width; ++x)
      if (gui_test::PixelAt(image, x, y) != window) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Compares the free columns on both sides: with a width of 300 and text from 50 to 249, both are
  // 50. The tolerance covers rounding and the blank edges of glyphs.
  EXPECT_NEAR(left, width - 1 - right, 3);
  gui_test::SaveScreenshot(frame_, "list-empty-report");

  // The short address starts at the left, so the rectangle tested next, right of the middle, would
  // show only what is left of the hint.
  list->InsertItem(0, "ann@example.com");
  image = Capture(list);
  // The row is there; the hint is gone from the middle where it was drawn.
  EXPECT_FALSE(ShowsText(image, wxRect(width / 2 + 40, CListCtrlEx::kEmptyTextTop, 30, 30)));

  list->DeleteItem(0);
  image = Capture(list);
  EXPECT_TRUE(ShowsText(image, wxRect(0, CListCtrlEx::kEmptyTextTop, width, 30)));
}

TEST_F(ListCtrlExTest, ListWithoutHeaderShowsItsOwnHintFromItsTopWrapped) {
  CListCtrlEx* list = AddList(wxLC_REPORT | wxLC_NO_HEADER,
                              "Use the New command to create a tracked link; it appears here.");
  list->InsertColumn(0, "Link");
  // Made narrow before it is shown, so the hint cannot fit on one line.
  frame_->SetSize(wxSize(200, 200));
  ShowFrame();
  EXPECT_EQ(list->GetItemsWindow()->GetPosition().y, 0);
  const wxImage image = Capture(list);
  const int width = image.GetWidth();
  EXPECT_FALSE(ShowsText(image, wxRect(0, 0, width, CListCtrlEx::kEmptyTextTop)));
  // Wider than the list: broken into lines, so there is text well below the first line.
  wxClientDC dc(list->GetItemsWindow());
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_VAR_FONT));
  const int lineHeight = dc.GetCharHeight();
  // Looks at the third line: with a line height of 15 it starts 30 pixels below the top of the
  // hint.
  EXPECT_TRUE(ShowsText(image, wxRect(0, CListCtrlEx::kEmptyTextTop + 2 * lineHeight, width, lineHeight)));
  gui_test::SaveScreenshot(frame_, "list-empty-own-text");
}

TEST_F(ListCtrlExTest, SelectItemAndDeselectAll) {
  CListCtrlEx* list = AddList(wxLC_REPORT);
  list->InsertColumn(0, "Email", wxLIST_FORMAT_LEFT, 200);
  // Enough rows that they cannot all be visible, so selecting a distant one has to scroll.
  for (int i = 0; i < 200; ++i) list->InsertItem(i, wxString::Format("member%03d@example.com", i));
  ShowFrame();

  list->DeselectAll();  // none selected: nothing happens
  EXPECT_EQ(list->GetSelectedItemCount(), 0);

  list->SelectItem(150);
  list->SelectItem(3);
  gui_test::Pump(50);
  // SelectItem adds to the selection and does not replace it.
  EXPECT_EQ(list->GetSelectedItemCount(), 2);
  EXPECT_TRUE(list->GetItemState(150, wxLIST_STATE_SELECTED) != 0);
  // The last one selected was scrolled into view.
  EXPECT_LE(list->GetTopItem(), 3);
  list->SelectItem(199);
  gui_test::Pump(50);
  // Top row plus rows per page must reach the last index: with 10 rows per page, a top row of 189
  // is enough.
  EXPECT_GE(list->GetTopItem() + list->GetCountPerPage(), 199);

  list->DeselectAll();
  EXPECT_EQ(list->GetSelectedItemCount(), 0);
}

}  // namespace
