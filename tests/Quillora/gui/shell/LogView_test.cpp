/*
 * Exercises the events view's path from AddLine, which queues a line from whichever thread calls
 * it, to the list control, which is filled when the queue is taken. That happens on the view's own
 * interval while events are pumped, or at once when a test calls TakeQueuedLines. The tests share
 * the line limit setting, which the view reads again as it works, so a test may change it midway.
 * They check order, trimming, scrolling and icons through the list control itself.
 */
#include "Quillora/gui/shell/LogView.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteIntSettingByKey(500, kLogViewLines);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Events", wxPoint(0, 0), wxSize(500, 400));
    view_ = new CLogView(frame_, wxID_ANY);
    frame_->Show();
    gui_test::Pump(20);
  }
  // The frame owns the view as its child window, so destroying the frame also removes the view.
  void TearDown() override {
    frame_->Destroy();
    gui_test::Pump(20);
  }
  long Count() { return view_->GetList()->GetItemCount(); }
  std::string Line(long item) { return ToUtf8(view_->GetList()->GetItemText(item)); }
  // The list fills in only what the mask asks for, from the item whose id is set.
  int Image(long item) {
    wxListItem info;
    info.SetId(item);
    info.SetMask(wxLIST_MASK_IMAGE);
    view_->GetList()->GetItem(info);
    return info.GetImage();
  }

  wxFrame* frame_ = nullptr;
  CLogView* view_ = nullptr;
};

TEST_F(LogViewTest, ABurstFromFourThreadsLeavesTheNewestFiveHundredInOrder) {
  // Each line carries its place in the order of the queue (taken with the line queued).
  std::mutex order;
  // Raised under the same lock that covers AddLine, so the numbers match the queue order whichever
  // thread wins.
  int next = 0;
  std::vector<std::thread> writers;
  for (int thread = 0; thread < 4; ++thread) {
    writers.emplace_back([&, thread] {
      for (int i = 0; i < 250; ++i) {
        std::lock_guard<std::mutex> guard(order);
        view_->AddLine(LOG_INFO, std::to_string(next++) + " from thread " + std::to_string(thread));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  ASSERT_TRUE(gui_test::WaitFor([&] { return Count() == 500; }));
  // The count can reach 500 while later lines are still queued; three more intervals let those
  // push out the older ones.
  gui_test::Pump(3 * CLogView::kTakeMilliseconds);
  ASSERT_EQ(Count(), 500);
  for (long item = 0; item < Count(); ++item) {
    const std::string line = Line(item);
    // stoi stops at the first non-digit. Of 1000 lines, 0 to 499 are trimmed, so item 0 begins
    // with 500 and item 499 with 999.
    ASSERT_EQ(std::stoi(line), 500 + item) << line;
  }
}

TEST_F(LogViewTest, ALoweredLimitTrimsOneOldLinePerNewLine) {
  for (int i = 0; i < 10; ++i) view_->AddLine(LOG_INFO, "line " + std::to_string(i));
  view_->TakeQueuedLines();
  ASSERT_EQ(Count(), 10);
  WriteIntSettingByKey(5, kLogViewLines);
  view_->AddLine(LOG_INFO, "line 10");
  view_->TakeQueuedLines();
  EXPECT_EQ(Count(), 10);
  EXPECT_EQ(Line(0), "line 1");
  EXPECT_EQ(Line(9), "line 10");
}

// A long pass writes far more lines than the view shows: it follows the newest line,
// also across a time hidden behind the other view, unless the user scrolled up to read.
TEST_F(LogViewTest, TheNewestLineStaysInViewUnlessTheUserScrolledUp) {
  // Above the 3100 lines written here, so nothing is trimmed; trimming would keep Count() from
  // reaching written.
  WriteIntSettingByKey(5000, kLogViewLines);
  wxListCtrl* list = view_->GetList();
  int written = 0;
  // A failed assertion leaves only this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test.
  const auto write = [&](int lines) {
    for (int i = 0; i < lines; ++i) view_->AddLine(i % 50 == 0 ? LOG_ERROR : LOG_INFO, "line " + std::to_string(written++));
    ASSERT_TRUE(gui_test::WaitFor([&] { return Count() == written; }));
    gui_test::Pump(50);
  };
  // With 2000 lines and 20 to a page, the top item must be 1980 or later.
  const auto newestShown = [&] { return list->GetTopItem() + list->GetCountPerPage() >= Count(); };
  for (int burst = 0; burst < 10; ++burst) ASSERT_NO_FATAL_FAILURE(write(200));
  EXPECT_TRUE(newestShown()) << list->GetTopItem() << " + " << list->GetCountPerPage();
  gui_test::SaveScreenshot(frame_, "events-view-following");

  // Scrolled up by the user: new lines come in below without moving what is read.
  list->ScrollList(0, -100000);
  gui_test::Pump(50);
  ASSERT_EQ(list->GetTopItem(), 0);
  ASSERT_NO_FATAL_FAILURE(write(300));
  EXPECT_EQ(list->GetTopItem(), 0);
  // Back down at the end, it follows again.
  list->ScrollList(0, 1000000);
  gui_test::Pump(50);
  ASSERT_NO_FATAL_FAILURE(write(300));
  EXPECT_TRUE(newestShown());

  // Hidden meanwhile, it shows the newest line when it comes back.
  view_->Hide();
  ASSERT_NO_FATAL_FAILURE(write(500));
  view_->Show();
  frame_->Layout();
  // Waits, since the scroll to the end may come only after the view is shown and laid out.
  EXPECT_TRUE(gui_test::WaitFor([&] { return newestShown(); })) << list->GetTopItem();
  WriteIntSettingByKey(500, kLogViewLines);
}

TEST_F(LogViewTest, LevelsShowTheirIconsAndNothingIsSelected) {
  // Fatal shares the error icon, and both debug levels have none, given as -1.
  const std::pair<int, int> levels[] = {{LOG_WARNING, CLogView::kImageWarning}, {LOG_ERROR, CLogView::kImageError},
                                        {LOG_FATAL, CLogView::kImageError},     {LOG_INFO, CLogView::kImageInfo},
                                        {LOG_DEBUG, -1},                        {LOG_DEBUGLVL2, -1}};
  for (const auto& [level, image] : levels) view_->AddLine(level, "level " + std::to_string(level));
  view_->TakeQueuedLines();
  for (long item = 0; item < 6; ++item) EXPECT_EQ(Image(item), levels[item].second) << item;
  // Selects a row from code; the view must clear it again while events are pumped.
  view_->GetList()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  gui_test::Pump(30);
  EXPECT_EQ(view_->GetList()->GetSelectedItemCount(), 0);
  gui_test::SaveScreenshot(frame_, "events-view");
}

}  // namespace
