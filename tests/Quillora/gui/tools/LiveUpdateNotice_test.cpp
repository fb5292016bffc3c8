// The hourly update step in a main window, against a scripted web server on loopback.
#include "Quillora/gui/tools/LiveUpdateNotice.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "tests/Platform/HttpScriptServer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

using namespace http_test;

namespace {

class LiveUpdateNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "Main window", wxPoint(20, 20), wxSize(800, 600));
    m_frame->Show();
    gui_test::Pump(20);
  }
  void TearDown() override {
    m_frame->Destroy();
    gui_test::Pump(20);
  }

  // The creation step asks the service; the next step shows what it found.
  std::unique_ptr<CLiveUpdateMonitor> RunOneHour(const std::string& address) {
    auto monitor = std::make_unique<CLiveUpdateMonitor>(m_frame, address, 1234);
    EXPECT_TRUE(gui_test::WaitFor([&] { return monitor->GetChecker().GetCompletedRequests() >= 1; }));
    monitor->Step();
    gui_test::Pump(20);
    return monitor;
  }

  CScriptedHttpServer m_server;
  wxFrame* m_frame = nullptr;
};

TEST_F(LiveUpdateNoticeTest, NewsIsShownAsPlainTextAtTheLowerRight) {
  WriteIntSettingByKey(1, kLiveUpdate);
  const std::string news = "Build <b>99</b> & more: see https://example.invalid/?a=1&b=2";
  auto monitor = RunOneHour(m_server.Reply(200, news, "/quillora/liveupdate.php"));

  CLiveUpdateNotice* notice = monitor->GetNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->IsShown());
  wxString label = notice->GetText()->GetLabelText();
  label.Replace("\n", " ");  // where the text was wrapped
  EXPECT_EQ(label, wxString::FromUTF8(news));
  // Inside the main window, near its lower right corner.
  const wxRect client(m_frame->ClientToScreen(wxPoint(0, 0)), m_frame->GetClientSize());
  const wxRect shown = notice->GetScreenRect();
  EXPECT_TRUE(client.Contains(shown)) << "notice " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
  EXPECT_LT(client.GetRight() - shown.GetRight(), 30);
  EXPECT_LT(client.GetBottom() - shown.GetBottom(), 30);
  gui_test::SaveScreenshot(notice, "live-update-notice");
  EXPECT_TRUE(monitor->IsTimerRunning());
}

TEST_F(LiveUpdateNoticeTest, WhatIsShownForEachAnswer) {
  WriteIntSettingByKey(1, kLiveUpdate);
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"no", 200, "no", false},
      {"No", 200, "No", true},
      {"no and a line break", 200, "no\n", true},
      {"3 KB", 200, std::string(1500, 'a') + " " + std::string(1500, 'b'), true},
      {"server error with a page", 500, "<html>error</html>", false},
      {"empty", 200, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto monitor = RunOneHour(m_server.Reply(c.status, c.body, "/quillora/liveupdate.php"));
    ASSERT_EQ(monitor->GetNotice() != nullptr, c.shown);
    if (c.shown) {
      wxStaticText* text = monitor->GetNotice()->GetText();
      // Whole: the wrapped text is the answer with line breaks only where it was wrapped.
      wxString label = text->GetLabelText();
      label.Replace("\n", "");
      wxString expected = wxString::FromUTF8(c.body);
      expected.Replace("\n", "");
      expected.Replace(" ", "");
      label.Replace(" ", "");
      EXPECT_EQ(label, expected);
      EXPECT_GE(monitor->GetNotice()->GetClientSize().y, text->GetBestSize().y);
    }
  }
}

TEST_F(LiveUpdateNoticeTest, NoServerShowsNothingAndNoError) {
  WriteIntSettingByKey(1, kLiveUpdate);
  CRefusingPort refusing;
  auto monitor = RunOneHour("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/quillora/liveupdate.php");
  EXPECT_EQ(monitor->GetNotice(), nullptr);
}

TEST_F(LiveUpdateNoticeTest, NoRequestGoesOutWhileTheSettingIsOff) {
  WriteIntSettingByKey(0, kLiveUpdate);
  CLiveUpdateMonitor monitor(m_frame, m_server.Reply(200, "news"), 1234);
  monitor.Step();
  monitor.Step();
  EXPECT_TRUE(monitor.IsTimerRunning());  // the setting is looked at again within the hour
  EXPECT_EQ(monitor.GetChecker().GetCompletedRequests(), 0);

  // Turned on, the next step asks, and that request is the only one the server saw.
  WriteIntSettingByKey(1, kLiveUpdate);
  monitor.Step();
  ASSERT_TRUE(gui_test::WaitFor([&] { return monitor.GetChecker().GetCompletedRequests() >= 1; }));
  monitor.GetChecker().Stop();
  EXPECT_EQ(m_server.Requests().size(), 1u);
  WriteIntSettingByKey(0, kLiveUpdate);
}

}  // namespace
