// HTTP GET against a scripted web server on loopback.
#include "Platform/HttpGet.h"

#include <chrono>
#include <thread>

#include "tests/Platform/HttpScriptServer.h"

using namespace http_test;

namespace {

// Gives each test its own copy to change. The agent text is compared with the server's log in
// RequestCarriesTheAgentAndBypassesCaches.
Platform::HttpGetOptions Options() {
  Platform::HttpGetOptions options;
  options.userAgent = "Test Agent/1";
  return options;
}

// Success needs both a good status and a whole body. The 500 row returns false although its page
// arrived complete and is handed over; the oversized row returns false although its status is 200.
TEST(HttpGet, AnswersAndWhatCountsAsSuccess) {
  CScriptedHttpServer server;
  struct Case {
    std::string url;
    bool ok;
    long status;
    std::string body;
    bool complete;  // the whole answer arrived, whatever its status
  };
  const std::string longBody(5000, 'n');
  // The body with a null byte passes its length, 5, since the plain constructor would stop after
  // "a". The redirect target is hex-encoded as a whole, so "moved" inside it is encoded twice; the
  // expected 200 is the status of the final answer.
  const std::vector<Case> cases = {
      {server.Reply(200, "no"), true, 200, "no", true},
      {server.Reply(200, ""), true, 200, "", true},
      {server.Reply(200, longBody), true, 200, longBody, true},
      {server.Reply(200, std::string("a\0b\r\n", 5)), true, 200, std::string("a\0b\r\n", 5), true},
      {server.Reply(500, "server error page"), false, 500, "server error page", true},
      {server.Reply(404, ""), false, 404, "", true},
      {server.Base() + "/redirect/" + Hex("/reply/200/" + Hex("moved") + "/x"), true, 200, "moved", true},
      {server.Base() + "/huge/2000000/x", false, 200, "", false},  // more than the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Platform::HttpGetAnswer answer;
    EXPECT_EQ(Platform::HttpGetText(c.url, Options(), answer), c.ok) << answer.error;
    EXPECT_EQ(answer.status, c.status);
    // Skips the body only for the oversized answer, the one row with status 200 and a failure;
    // what is left in the body then is not laid down.
    if (c.status != 200 || c.ok) {
      EXPECT_EQ(answer.body, c.body);
    }
    EXPECT_EQ(answer.error.empty(), c.ok);
    EXPECT_EQ(answer.complete, c.complete);
  }
}

TEST(HttpGet, RequestCarriesTheAgentAndBypassesCaches) {
  CScriptedHttpServer server;
  Platform::HttpGetAnswer answer;
  ASSERT_TRUE(Platform::HttpGetText(server.Reply(200, "x", "/script?rev=42"), Options(), answer));
  const auto requests = server.Requests();
  // Stops the test before requests[0] is read from an empty list, and shows that one call sends
  // one request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/reply/200/78/script?rev=42");
  EXPECT_EQ(requests[0].userAgent, "Test Agent/1");
  EXPECT_EQ(requests[0].cacheControl, "no-cache");
  EXPECT_EQ(requests[0].pragma, "no-cache");
}

TEST(HttpGet, RefusedConnectionAndNonWebRedirectFail) {
  CRefusingPort refusing;
  Platform::HttpGetAnswer answer;
  EXPECT_FALSE(Platform::HttpGetText("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x", Options(), answer));
  // No answer came, so there is no HTTP status to report and 0 stands in for it.
  EXPECT_EQ(answer.status, 0);
  EXPECT_FALSE(answer.error.empty());
  EXPECT_FALSE(answer.complete);

  CScriptedHttpServer server;
  // A web server must not be able to steer the client to a local file, so the call fails and no
  // text of that file may show up in the body.
  EXPECT_FALSE(Platform::HttpGetText(server.Base() + "/redirect/" + Hex("file:///etc/passwd"), Options(), answer));
  EXPECT_EQ(answer.body.find("root:"), std::string::npos);
}

TEST(HttpGet, StopEndsARequestThatWaitsForItsBody) {
  CScriptedHttpServer server;
  std::atomic<bool> stop{false};
  Platform::HttpGetOptions options = Options();
  options.stop = &stop;
  Platform::HttpGetAnswer answer;
  // Starts as true so that the final check passes only if the call itself returned false.
  bool ok = true;
  std::thread request([&] { ok = Platform::HttpGetText(server.Base() + "/slow/30/" + Hex("late") + "/x", options, answer); });
  // The request is under way once the server has logged it.
  while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto stopped = std::chrono::steady_clock::now();
  stop = true;
  // Joining comes before reading ok, which the other thread writes; the stop flag and the answer
  // also have to outlive that thread.
  request.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
  EXPECT_FALSE(ok);
}

TEST(HttpGet, TimeOutEndsAStalledRequest) {
  CScriptedHttpServer server;
  Platform::HttpGetOptions options = Options();
  options.totalTimeout = std::chrono::seconds(1);
  Platform::HttpGetAnswer answer;
  EXPECT_FALSE(Platform::HttpGetText(server.Base() + "/slow/30/" + Hex("late") + "/x", options, answer));
  EXPECT_FALSE(answer.error.empty());
}

TEST(HttpGet, PercentEncodingLeavesOnlyUnreservedBytes) {
  // A space becomes %20 and not a plus sign, and a real plus becomes %2B, so the two cannot be
  // confused.
  EXPECT_EQ(Platform::PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(Platform::PercentEncode("a b&c#d?e=f/g%h+"), "a%20b%26c%23d%3Fe%3Df%2Fg%25h%2B");
  EXPECT_EQ(Platform::PercentEncode(std::string("\0\xff\xc3\xa9", 4)), "%00%FF%C3%A9");
}

}  // namespace
