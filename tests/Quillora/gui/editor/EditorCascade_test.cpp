// Where a message editor opens while others are open: the cascade's steps, its return to
// the work area's corner, and the editors of the program placed by it as they show.
#include "Quillora/gui/editor/EditorCascade.h"

#include <string>

#include "Quillora/Shared/Utility/Settings.h"
#include "tests/Quillora/gui/editor/EditorTestSupport.h"

namespace {

// A rectangle as a failure shows it.
std::string Text(const wxRect& rect) {
  return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " + std::to_string(rect.x) + "," +
         std::to_string(rect.y);
}

TEST(EditorCascade, StepsDownAndRightAndStartsAgainWhereTheScreenEnds) {
  const wxRect workArea(0, 30, 1280, 994);  // a panel above
  const wxSize size(700, 500);
  const struct {
    const char* what;
    wxRect last;
    int step;
    wxRect expected;
  } cases[] = {
      {"one step from the last", {100, 80, 700, 500}, 24, {124, 104, 700, 500}},
      {"its own size, not the last one's", {100, 80, 300, 200}, 24, {124, 104, 700, 500}},
      {"up to the right edge", {556, 80, 900, 500}, 24, {580, 104, 700, 500}},
      {"past the right edge", {557, 80, 700, 500}, 24, {0, 30, 700, 500}},
      {"up to the bottom edge", {100, 500, 700, 500}, 24, {124, 524, 700, 500}},
      {"past the bottom edge", {100, 501, 700, 500}, 24, {0, 30, 700, 500}},
      {"a last one moved above the work area", {100, -10, 700, 500}, 24, {0, 30, 700, 500}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(CascadedEditorPlace(c.last, c.step, size, workArea)), Text(c.expected)) << c.what;
}

// Three editors shown one after the other: the second and the third each one step from
// the one before (with no window manager's frame, the step that stands in for a title
// bar). Each one's page loads before the next comes, as a person's would.
class EditorCascadeTest : public editor_test::EditorWindowTest {
 protected:
  void TearDown() override {
    for (wxWeakRef<CMessageEditorWindow>& window : more_)
      if (window) window->Destroy();
    EXPECT_TRUE(gui_test::WaitFor([&] {
      for (const wxWeakRef<CMessageEditorWindow>& window : more_)
        if (window) return false;
      return true;
    }));
    editor_test::EditorWindowTest::TearDown();
  }
  std::vector<wxWeakRef<CMessageEditorWindow>> more_;
};

TEST_F(EditorCascadeTest, EachEditorShownOpensOneStepFromTheLast) {
  WriteIntSetting(60, "Message Editor", "Left");
  WriteIntSetting(50, "Message Editor", "Top");
  WriteIntSetting(640, "Message Editor", "Width");
  WriteIntSetting(480, "Message Editor", "Height");
  window_ = new CMessageEditorWindow(0, &host_, nullptr);
  window_->Show();
  WaitForBody();
  EXPECT_EQ(Text(window_->GetRect()), Text(wxRect(60, 50, 640, 480)));

  const int step = window_->FromDIP(24);
  for (int n = 1; n <= 2; ++n) {
    auto* next = new CMessageEditorWindow(0, &host_, nullptr);
    more_.emplace_back(next);
    next->Show();
    ASSERT_TRUE(gui_test::WaitFor([&] { return next->IsShownOnScreen() && next->IsPageLoaded(); }, 60000));
    EXPECT_EQ(Text(next->GetRect()), Text(wxRect(60 + n * step, 50 + n * step, 640, 480))) << n;
  }
}

}  // namespace
