// The event viewer over the real log file of a private data folder: lines from several
// threads, Show All (missing, ordinary and large logs), Clear, Save As, lines that cannot
// be selected, level icons and the kept place.
#include "Quillora/gui/eventlog/LogDetailsWindow.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as it is, so comparisons are byte for byte. A missing file gives an
// empty string, just as an empty one does.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk when this
// returns. Earlier content is replaced.
void WriteLog(const std::string& text) { std::ofstream(GetEventLogPath(), std::ios::binary | std::ios::trunc) << text; }

class LogDetailsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values of -32000 count as no stored place, so a place saved by an earlier test cannot affect
    // this window.
    for (const char* key : {"Left", "Top", "Width", "Height"}) WriteIntSetting(-32000, "Log Details Window", key);
    window_ = new CLogDetailsWindow(nullptr, nullptr);
    window_->Show();
    gui_test::Pump(20);
  }
  void TearDown() override {
    // A test that has closed the window itself sets the pointer to null. Destroy only schedules
    // the deletion, and the pump afterwards lets it happen.
    if (window_ != nullptr) window_->Destroy();
    gui_test::Pump(20);
  }
  long Rows() const { return window_->GetList()->GetItemCount(); }
  CLogDetailsWindow* window_ = nullptr;
};

// Error and fatal share an icon, and -1 means that the row has none, as for both debug levels.
TEST(LogLevelIcon, EachLevelHasItsIcon) {
  const struct {
    int level, icon;
  } cases[] = {{LOG_WARNING, 1}, {LOG_ERROR, 2}, {LOG_FATAL, 2}, {LOG_INFO, 0}, {LOG_DEBUG, -1}, {LOG_DEBUGLVL2, -1}};
  for (const auto& c : cases) EXPECT_EQ(LogLevelIcon(c.level), c.icon) << c.level;
}

TEST_F(LogDetailsWindowTest, OpensEmptyAndShowsLinesFromEveryThreadNewestInView) {
  // A line already in the file must not appear when the window is shown: only ShowAll reads the
  // file.
  WriteLog(FormatEventLogLine(LOG_INFO, "written before the window opened", 0, ""));
  window_->Hide();
  window_->Show();  // every show starts empty
  EXPECT_EQ(Rows(), 0);
  constexpr int kThreads = 4, kLinesEach = 60;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([this, t] {
      for (int i = 0; i < kLinesEach; ++i)
        window_->AddLine(FormatEventLogLine(LOG_INFO, "thread " + std::to_string(t) + " line " + std::to_string(i), 0, ""));
    });
  // The GUI thread is blocked here until the writers end, so AddLine must not wait for it. The
  // rows appear only once events are pumped, hence the wait that follows.
  for (std::thread& writer : writers) writer.join();
  ASSERT_TRUE(gui_test::WaitFor([&] { return Rows() == kThreads * kLinesEach; }));
  wxListCtrl* list = window_->GetList();
  // Top item plus page size is the first row below the full ones. With 240 rows it must reach at
  // least 239, which allows for a last row that is partly visible.
  EXPECT_GE(list->GetTopItem() + list->GetCountPerPage(), Rows() - 1);  // the newest is in view
  // The threads run in any order, so only the beginning of the first message is certain.
  EXPECT_TRUE(list->GetItemText(0, 1).StartsWith("thread "));

  // Scrolled up by the user, the list stays where it is while lines come in.
  list->ScrollList(0, -100000);
  gui_test::Pump(50);
  ASSERT_EQ(list->GetTopItem(), 0);
  for (int i = 0; i < 100; ++i) window_->AddLine(FormatEventLogLine(LOG_INFO, "later " + std::to_string(i), 0, ""));
  ASSERT_TRUE(gui_test::WaitFor([&] { return Rows() == kThreads * kLinesEach + 100; }));
  // The extra time lets a delayed scroll to the end show itself before the top row is checked.
  gui_test::Pump(50);
  EXPECT_EQ(list->GetTopItem(), 0);
}

TEST_F(LogDetailsWindowTest, ShowAllReadsTheLogAndMakesAMissingOne) {
  fs::remove(GetEventLogPath());
  window_->ShowAll();
  EXPECT_TRUE(fs::exists(GetEventLogPath()));
  EXPECT_EQ(fs::file_size(GetEventLogPath()), 0u);
  EXPECT_EQ(Rows(), 0);

  // The middle line has neither time nor level. It must keep its whole text as the message and get
  // the information icon, 0.
  WriteLog(FormatEventLogLine(LOG_WARNING, "disk nearly full", 0, "") + "a line with no level tag\n" +
           FormatEventLogLine(LOG_DEBUG, "debug detail", 0, ""));
  window_->ShowAll();
  ASSERT_EQ(Rows(), 3);
  const struct {
    long row;
    bool hasTime;
    std::string message;
    int icon;
  } rows[] = {{0, true, "disk nearly full", 1}, {1, false, "a line with no level tag", 0}, {2, true, "debug detail", -1}};
  for (const auto& r : rows) {
    std::string time, message;
    int level = -1;
    // The entry is checked through GetEntry, and the list's own text below, so the stored data and
    // the display must agree.
    ASSERT_TRUE(window_->GetEntry(r.row, time, message, level));
    EXPECT_EQ(!time.empty(), r.hasTime) << r.row;
    EXPECT_EQ(message, r.message);
    EXPECT_EQ(LogLevelIcon(level), r.icon) << r.row;
    EXPECT_EQ(window_->GetList()->GetItemText(r.row, 1), r.message);
  }
  // A click selects nothing.
  window_->GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // The list may take the selection back only after handling its event, so events are pumped
  // before counting.
  gui_test::Pump(50);
  EXPECT_EQ(window_->GetList()->GetSelectedItemCount(), 0);
  gui_test::SaveScreenshot(window_, "event_viewer");
}

TEST_F(LogDetailsWindowTest, ALargeLogIsShownWholeBehindTheWaitDialog) {
  InstallWaitDialog();
  std::string text;
  int lines = 0;
  // Ten mebibytes are enough for loading to bring up the wait dialog. The lines are counted as
  // they are made, so the row count can be checked exactly.
  while (text.size() < 10 * 1024 * 1024) {
    text += FormatEventLogLine(LOG_INFO, "line " + std::to_string(lines++) + std::string(100, 'x'), 0, "");
  }
  WriteLog(text);
  // Sees every event of the program, so it sees the wait dialog appear.
  struct WaitDialogWatch : wxEventFilter {
    bool shown = false;
    int FilterEvent(wxEvent& event) override {
      // The event type is tested first, which makes the static_cast valid. The dynamic_cast then
      // singles out the wait dialog among all windows being shown.
      if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown() &&
          dynamic_cast<CWaitDlg*>(event.GetEventObject()) != nullptr)
        shown = true;
      // Skipping lets every event go on to its normal handler, so watching changes nothing.
      return Event_Skip;
    }
  } watch;
  wxEvtHandler::AddFilter(&watch);
  window_->ShowAll();
  // The filter lives on this stack frame, so it must be unregistered before the function ends.
  wxEvtHandler::RemoveFilter(&watch);
  const bool waitShown = watch.shown;
  EXPECT_EQ(Rows(), lines);
  gui_test::Pump(50);
  // It opens on the newest line, where the last pass's lines are.
  wxListCtrl* list = window_->GetList();
  EXPECT_GE(list->GetTopItem() + list->GetCountPerPage(), Rows() - 1) << list->GetTopItem();
  EXPECT_TRUE(waitShown);
  // Checked before uninstalling, so it shows that loading itself took the dialog away.
  EXPECT_EQ(GetWaitDlg(), nullptr);
  UninstallWaitDialog();
}

TEST_F(LogDetailsWindowTest, ClearAsksFirstAndSaveAsCopiesTheFile) {
  // The second line ends in "\r\n", so the copy matches only if line ends are left alone.
  const std::string text = FormatEventLogLine(LOG_ERROR, "kept unless cleared", 0, "") + "tail\r\n";
  WriteLog(text);
  window_->ShowAll();
  wxTEST_DIALOG(window_->Clear(), gui_test::ExpectMessageBox(wxID_NO, {}));
  // After a No both the file and the two rows must be as before.
  EXPECT_EQ(ReadAll(GetEventLogPath()), text);
  EXPECT_EQ(Rows(), 2);

  const fs::path copy = gui_test::TempRoot() / "saved log.txt";
  wxTEST_DIALOG(window_->SaveAs(), wxExpectModal<wxFileDialog>(copy.string()));
  EXPECT_EQ(ReadAll(copy), text);

  wxTEST_DIALOG(window_->Clear(), gui_test::ExpectMessageBox(wxID_YES, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Are you sure you want to delete contents of the event log?");
                }));
  EXPECT_EQ(ReadAll(GetEventLogPath()), "");
  EXPECT_EQ(Rows(), 0);
}

// Every time shows whole, year included, in whatever font the desktop gives the list:
// the time column holds the icon and the widest time of the rows, and the messages fill
// the rest without a sideways scroll bar.
TEST_F(LogDetailsWindowTest, TheTimeColumnFitsTheWholeTimeInAnyFont) {
  std::string text;
  // Each time is written once with an icon and once without, giving six rows whose time texts can
  // differ in width.
  for (std::time_t when : {1758700000, 1767200000, 1735689600})  // September, December, January
    text += FormatEventLogLine(LOG_WARNING, "a warning", when, "") + FormatEventLogLine(LOG_DEBUG, "detail", when, "");
  WriteLog(text);
  wxListCtrl* list = window_->GetList();
  constexpr int kIcon = 16;
  for (int points : {8, 12, 16}) {
    SCOPED_TRACE(points);
    list->SetFont(wxFontInfo(points));
    // The log is loaded again after the font change, so the column width is worked out for the new
    // font.
    window_->ShowAll();
    gui_test::Pump(50);
    int widest = 0;
    for (long row = 0; row < Rows(); ++row) widest = std::max(widest, list->GetTextExtent(list->GetItemText(row, 0)).x);
    // At normal scale, a widest time of 150 pixels needs 16 + 150 + 8 = 174. The margin of 8 grows
    // with the display scale, through FromDIP.
    EXPECT_GE(list->GetColumnWidth(0), kIcon + widest + list->FromDIP(8));
    EXPECT_LE(list->GetColumnWidth(0) + list->GetColumnWidth(1), list->GetClientSize().GetWidth());
    if (points == 16) gui_test::SaveScreenshot(window_, "event_viewer_large_font");
  }
}

TEST_F(LogDetailsWindowTest, ThePlaceIsKeptAndUsedOnlyWhenComplete) {
  const wxRect chosen(25, 35, 640, 420);
  window_->SetSize(chosen);
  // The window manager may not grant the exact place, so the wait is allowed to fail and the
  // rectangle really obtained is what later checks use.
  gui_test::WaitFor([&] { return window_->GetRect() == chosen; });
  const wxRect place = window_->GetRect();
  window_->Close();  // no host: it destroys itself
  window_ = nullptr;
  gui_test::Pump(50);
  EXPECT_EQ(ReadIntSetting("Log Details Window", "Width", 0), place.width);

  auto* again = new CLogDetailsWindow(nullptr, nullptr);
  again->Show();
  gui_test::Pump(50);
  EXPECT_EQ(again->GetRect(), place);
  again->Destroy();
  gui_test::Pump(20);

  // Left, width and height are still good here. The top alone must make the window ignore them
  // all.
  WriteIntSetting(-32000, "Log Details Window", "Top");
  auto* unplaced = new CLogDetailsWindow(nullptr, nullptr);
  unplaced->Show();
  gui_test::Pump(50);
  EXPECT_NE(unplaced->GetRect(), place);
  unplaced->Destroy();
}

}  // namespace

