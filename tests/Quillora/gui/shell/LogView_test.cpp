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
  void TearDown() override {
    frame_->Destroy();
    gui_test::Pump(20);
  }
  long Count() { return view_->GetList()->GetItemCount(); }
  std::string Line(long item) { return ToUtf8(view_->GetList()->GetItemText(item)); }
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
  gui_test::Pump(3 * CLogView::kTakeMilliseconds);
  ASSERT_EQ(Count(), 500);
  for (long item = 0; item < Count(); ++item) {
    const std::string line = Line(item);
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

TEST_F(LogViewTest, LevelsShowTheirIconsAndNothingIsSelected) {
  const std::pair<int, int> levels[] = {{LOG_WARNING, CLogView::kImageWarning}, {LOG_ERROR, CLogView::kImageError},
                                        {LOG_FATAL, CLogView::kImageError},     {LOG_INFO, CLogView::kImageInfo},
                                        {LOG_DEBUG, -1},                        {LOG_DEBUGLVL2, -1}};
  for (const auto& [level, image] : levels) view_->AddLine(level, "level " + std::to_string(level));
  view_->TakeQueuedLines();
  for (long item = 0; item < 6; ++item) EXPECT_EQ(Image(item), levels[item].second) << item;
  view_->GetList()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  gui_test::Pump(30);
  EXPECT_EQ(view_->GetList()->GetSelectedItemCount(), 0);
  gui_test::SaveScreenshot(frame_, "events-view");
}

}  // namespace
