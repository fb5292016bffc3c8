// The update check against a scripted web server on loopback.
#include "Quillora/gui/liveupdate/LiveUpdateChecker.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/Platform/HttpScriptServer.h"

using namespace http_test;

namespace {

// Waits (generously) until the checker has finished n requests.
bool WaitForRequests(const CLiveUpdateChecker& checker, int n) {
  // The steady clock does not follow changes of the system time, so the 60 seconds only bound a
  // checker that hangs; a normal run leaves as soon as the count is reached.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (checker.GetCompletedRequests() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(LiveUpdateChecker, OnlyA200WithSomethingButNoIsNews) {
  CScriptedHttpServer server;
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool news;
  };
  // With status 200 the body is compared byte for byte: "no" alone means no news, while "No",
  // "no\n" and " no" all count as news. An empty 200 and the 500 page show that a body needs both
  // content and the right status.
  const std::vector<Case> cases = {
      {"no", 200, "no", false},
      {"No", 200, "No", true},
      {"no and a line break", 200, "no\n", true},
      {"no and CR LF", 200, "no\r\n", true},
      {"blank before no", 200, " no", true},
      {"long notice", 200, std::string(3000, 'u') + "<b>3 KB</b>", true},
      {"empty", 200, "", false},
      {"server error with a page", 500, "<html>Internal error</html>", false},
      {"not found", 404, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new checker for each row starts its count afresh, so waiting for 1 is right every time.
    // The server is shared, and its log gathers the requests of all rows for the checks below.
    CLiveUpdateChecker checker(server.Reply(c.status, c.body, "/quillora/liveupdate.php"), 1234);
    checker.Start();
    ASSERT_TRUE(WaitForRequests(checker, 1));
    checker.Stop();
    EXPECT_EQ(checker.HasNews(), c.news);
    if (c.news) {
      EXPECT_EQ(checker.GetReply(), c.body);
    }
  }
  // Every request asked for this build, as the updater, past every cache.
  const auto requests = server.Requests();
  // Nine rows must give exactly nine requests, so neither the 500 nor the 404 leads to a second
  // try.
  ASSERT_EQ(requests.size(), cases.size());
  for (const LoggedRequest& request : requests) {
    EXPECT_TRUE(request.path.ends_with("/quillora/liveupdate.php?rev=1234")) << request.path;
    EXPECT_EQ(request.userAgent, "Tovelin Updater");
    EXPECT_EQ(request.cacheControl, "no-cache");
    EXPECT_EQ(request.pragma, "no-cache");
  }
}

TEST(LiveUpdateChecker, NoServerIsNoNewsAndNoError) {
  CRefusingPort refusing;
  CLiveUpdateChecker checker("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/quillora/liveupdate.php", 7);
  checker.Start();
  // A refused connection has to count as a completed request too, or this wait would run its full
  // 60 seconds and fail.
  ASSERT_TRUE(WaitForRequests(checker, 1));
  checker.Stop();
  EXPECT_FALSE(checker.HasNews());
  EXPECT_EQ(checker.GetReply(), "");
}

TEST(LiveUpdateChecker, StopEndsARequestWhoseAnswerIsHeldBack) {
  CScriptedHttpServer server;
  CLiveUpdateChecker checker(server.Base() + "/slow/30/" + Hex("late news") + "/quillora/liveupdate.php", 7);
  checker.Start();
  while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The clock starts only after the server has logged the request, so Stop meets one that is
  // really waiting for its answer.
  const auto before = std::chrono::steady_clock::now();
  checker.Stop();
  const auto took = std::chrono::steady_clock::now() - before;
  std::printf("Stop took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, std::chrono::seconds(5));  // the answer would come after 30 s
  // "late news" would count as news had it arrived, so this also shows that the broken-off request
  // left no reply.
  EXPECT_FALSE(checker.HasNews());
}

TEST(LiveUpdateChecker, EachStartAsksAgainAndForgetsTheLastReply) {
  CScriptedHttpServer server;
  CLiveUpdateChecker checker(server.Reply(200, "Build 99 is out"), 7);
  for (int round = 1; round <= 3; ++round) {
    checker.Start();
    // The count runs on across restarts, so round 2 waits for 2; waiting for 1 would return before
    // the new answer is in.
    ASSERT_TRUE(WaitForRequests(checker, round));
    checker.Stop();
    EXPECT_TRUE(checker.HasNews());
    // The exact comparison would catch a second reply appended to the first.
    EXPECT_EQ(checker.GetReply(), "Build 99 is out");
  }
  EXPECT_EQ(server.Requests().size(), 3u);
  // Stop without a thread, and twice, is harmless.
  checker.Stop();
  checker.Stop();
}

TEST(LiveUpdateChecker, TheBuiltInAddressIsAnHttpsAddressOfTheUpdateScript) {
  // The address is only inspected, not requested, so this needs no network.
  const std::string address = DefaultLiveUpdateAddress();
  EXPECT_TRUE(address.starts_with("https://")) << address;
  EXPECT_TRUE(address.ends_with("/quillora/liveupdate.php")) << address;
}

}  // namespace
