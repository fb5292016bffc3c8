/*
 * Checks how a layout moves and stretches child windows when their dialog changes size. Controls
 * are registered with anchor flags while the dialog has a client size of 300 x 200; the dialog is
 * then resized and the layout applied, by a direct call or from a size handler. Registration has
 * to come before the resize, because every later application starts from the rectangle and dialog
 * size of that moment. The expected rectangles are the registered ones plus the growth in width
 * and height.
 */
#include "Quillora/gui/controls/AnchorLayout.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class AnchorLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = new wxDialog(nullptr, wxID_ANY, "Anchors", wxDefaultPosition, wxDefaultSize,
                           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    dialog_->SetClientSize(300, 200);
    dialog_->Show();
    gui_test::Pump(20);
    // All expected figures start from 300 x 200. If the dialog gets another size, this fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_EQ(dialog_->GetClientSize(), wxSize(300, 200));
  }
  void TearDown() override {
    dialog_->Destroy();
    gui_test::Pump(20);
  }
  // Waits because a new size may take effect only after events are handled. A failing ASSERT
  // leaves only this helper; the calling test carries on, marked as failed.
  void Resize(int width, int height) {
    dialog_->SetClientSize(width, height);
    gui_test::WaitFor([&] { return dialog_->GetClientSize() == wxSize(width, height); });
    ASSERT_EQ(dialog_->GetClientSize(), wxSize(width, height));
  }
  wxWindow* Child(const wxRect& rect, wxWindowID id = wxID_ANY) {
    return new wxWindow(dialog_, id, rect.GetPosition(), rect.GetSize());
  }
  wxDialog* dialog_ = nullptr;
};

TEST_F(AnchorLayoutTest, EachFlagCombinationMovesOrStretches) {
  struct Case {
    int flags;
    wxRect after;  // registered at (20, 30, 100, 40) in 300 x 200, applied at 360 x 250
  };
  // The dialog grows by 60 x 50. An anchored side adds that to the position, so x goes from 20 to
  // 80 and y from 30 to 80; with the matching stretch flag it goes into the size, 100 to 160 and
  // 40 to 90.
  const Case cases[] = {
      {0, {20, 30, 100, 40}},
      {kAnchorRight, {80, 30, 100, 40}},
      {kAnchorBottom, {20, 80, 100, 40}},
      {kAnchorRight | kAnchorBottom, {80, 80, 100, 40}},
      {kAnchorRight | kAnchorStretchX, {20, 30, 160, 40}},
      {kAnchorBottom | kAnchorStretchY, {20, 30, 100, 90}},
      {kAnchorRight | kAnchorStretchX | kAnchorBottom | kAnchorStretchY, {20, 30, 160, 90}},
      {kAnchorStretchX | kAnchorStretchY, {20, 30, 100, 40}},  // stretch alone: nothing
      {kAnchorStretchX | kAnchorBottom, {20, 80, 100, 40}},
  };
  CAnchorLayout layout;
  std::vector<wxWindow*> controls;
  for (const Case& c : cases) {
    controls.push_back(Child(wxRect(20, 30, 100, 40)));
    layout.AddAnchor(controls.back(), c.flags);
  }
  Resize(360, 250);
  layout.ApplyAll(true, dialog_);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(controls[i]->GetRect(), cases[i].after) << cases[i].flags;

  // Every application starts from the registered rectangle: twice is once.
  layout.ApplyAll(false, dialog_);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(controls[i]->GetRect(), cases[i].after) << cases[i].flags;

  // Back to the registered size: back to the registered rectangles.
  Resize(300, 200);
  layout.ApplyAll(false, dialog_);
  for (wxWindow* control : controls) EXPECT_EQ(control->GetRect(), wxRect(20, 30, 100, 40));
}

TEST_F(AnchorLayoutTest, PlaceholdersGiveTheRectangleAndDestroyedControlsAreSkipped) {
  wxWindow* placeholder = Child(wxRect(150, 100, 120, 60), 1200);
  wxWindow* list = Child(wxRect(0, 0, 10, 10));
  wxWindow* gone = Child(wxRect(5, 5, 10, 10));
  wxWindow* byItem = Child(wxRect(0, 0, 10, 10));
  Child(wxRect(10, 170, 50, 20), 1201);
  CAnchorLayout layout;
  layout.AddAnchorAt(list, kAnchorRight | kAnchorBottom | kAnchorStretchX | kAnchorStretchY, placeholder);
  EXPECT_EQ(list->GetRect(), wxRect(150, 100, 120, 60));  // moved into the placeholder at once
  layout.AddAnchor(gone, kAnchorRight);
  layout.AddAnchorAtItem(byItem, kAnchorBottom, 1201);
  EXPECT_EQ(byItem->GetRect(), wxRect(10, 170, 50, 20));
  layout.AddAnchorAtItem(byItem, kAnchorBottom, 4242);  // no such child: nothing
  // Counts list, gone and byItem. The failed lookup neither added an entry nor dropped the earlier
  // one for byItem.
  EXPECT_EQ(layout.GetAnchorCount(), 3u);

  // Deleted after its registration, so ApplyAll has to pass over it instead of touching a dead
  // window.
  delete gone;
  Resize(400, 300);
  layout.ApplyAll(true, dialog_);
  // The dialog grew by 100 each way: 120 x 60 becomes 220 x 160, and byItem moves from y 170 to
  // 270.
  EXPECT_EQ(list->GetRect(), wxRect(150, 100, 220, 160));
  EXPECT_EQ(byItem->GetRect(), wxRect(10, 270, 50, 20));

  // A window smaller than the margins leaves the stretched control empty, not negative.
  Resize(100, 80);
  layout.ApplyAll(false, dialog_);
  // Against 300 x 200 the dialog lost 200 x 120, which would make the list -80 x -60.
  EXPECT_EQ(list->GetSize(), wxSize(0, 0));
}

// The resizable windows that use it: a list that stretches, buttons that keep to the
// right and bottom edges.
TEST_F(AnchorLayoutTest, ResizableDialogKeepsItsButtonsAtTheEdges) {
  auto* label = new wxStaticText(dialog_, wxID_ANY, "Events:", wxPoint(10, 10));
  auto* list = new wxListBox(dialog_, wxID_ANY, wxPoint(10, 30), wxSize(180, 120));
  list->Append("12:00 Started");
  auto* close = new wxButton(dialog_, wxID_OK, "Close");
  // The best size depends on font and theme, so the button is placed from it, 10 pixels from both
  // edges.
  const wxSize closeSize = close->GetBestSize();
  close->SetSize(300 - 10 - closeSize.x, 200 - 10 - closeSize.y, closeSize.x, closeSize.y);
  CAnchorLayout layout;
  layout.AddAnchor(list, kAnchorRight | kAnchorBottom | kAnchorStretchX | kAnchorStretchY);
  layout.AddAnchor(close, kAnchorRight | kAnchorBottom);
  // Here the resize itself applies the layout. Skip lets the dialog's own size handling run as
  // well.
  dialog_->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
    layout.ApplyAll(true, dialog_);
    event.Skip();
  });
  Resize(420, 320);
  gui_test::Pump(50);
  // GetBottomRight is the last pixel inside the rectangle, so a margin of 10 gives 420 - 11. The
  // list grows by 120 each way, and the label, never registered, stays put.
  EXPECT_EQ(close->GetRect().GetBottomRight(), wxPoint(420 - 11, 320 - 11));
  EXPECT_EQ(list->GetRect(), wxRect(10, 30, 300, 240));
  EXPECT_EQ(label->GetPosition(), wxPoint(10, 10));
  gui_test::SaveScreenshot(dialog_, "anchor-layout");
}

}  // namespace
