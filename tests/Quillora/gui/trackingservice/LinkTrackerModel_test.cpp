// The click-tracking flows against a scripted tracking service on loopback.
#include "Quillora/gui/trackingservice/LinkTrackerModel.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/trackingservice/TrackingProtocol.h"
#include "tests/Platform/HttpScriptServer.h"

namespace fs = std::filesystem;
using LinkTracker::CLink;
using LinkTracker::CLinkCollection;
using namespace http_test;

namespace {

// What the wait dialog was told, in order.
class CRecordingWaitView : public IWaitDialogView {
 public:
  // Each recorded call becomes one word plus its argument, so a test can check both order and
  // values by position in the list.
  void Create(void*) override { calls.push_back("create"); }
  void AddLine(const std::string& text) override { calls.push_back("line " + text); }
  void SetProgressRange(int range) override { calls.push_back("range " + std::to_string(range)); }
  void StepProgress(int n) override { calls.push_back("step " + std::to_string(n)); }
  // Ticks and failures of a line leave no entry, so the fixed positions read by the tests count
  // only the recorded kinds of call.
  void TickLastLine() override {}
  void FailLastLine() override {}
  void Destroy() override { calls.push_back("destroy"); }
  std::vector<std::string> calls;
};

// Every link as one line, name|url|remote id|impressions|clicks.
std::vector<std::string> Lines(const CLinkCollection& links) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < links.GetCount(); ++i) {
    const CLink link = links.GetLink(i);
    lines.push_back(link.GetName() + "|" + link.GetUrl() + "|" + link.GetRemoteId() + "|" +
                    std::to_string(link.GetImpressions()) + "|" + std::to_string(link.GetClicks()));
  }
  return lines;
}

std::string ReadAll(const fs::path& path) {
  // Binary mode keeps line endings untranslated, so two reads compare the store byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

CLink Link(const std::string& name, const std::string& url, const std::string& remoteId, int impressions, int clicks) {
  // The constructor takes no remote id, so it is set afterwards; an empty one stands for a link
  // the service has not yet named.
  CLink link(name, url, impressions, clicks);
  link.SetRemoteId(remoteId);
  return link;
}

// Every test gets its own temporary folder, wait view and server, since the framework builds a new
// fixture object for each. Within one test the view and the server's request log keep growing
// across models, so tests that run several either clear the calls or compare counts.
class LinkTrackerModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "linkmodel.XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
    // string.
    m_folder = ::mkdtemp(pattern.data());
    m_store = m_folder / "LinkTracker.dat";
    SetWaitDialogView(&m_wait);
  }
  void TearDown() override {
    // The registered view is a member of this fixture, so it has to be withdrawn before the object
    // goes away.
    SetWaitDialogView(nullptr);
    // Zero nesting means every wait dialog was closed again, including in runs that ended in an
    // exception.
    EXPECT_EQ(GetWaitDialogState().nesting, 0);
    fs::remove_all(m_folder);
  }
  void WriteStore(const std::vector<CLink>& links) {
    CLinkCollection collection;
    for (const CLink& link : links) collection.Add(link);
    collection.Save(m_store.string());
  }
  std::vector<std::string> StoredLines() const {
    // Reading through a fresh collection shows what is on disk, independent of what a model holds
    // in memory.
    CLinkCollection links;
    links.Load(m_store.string());
    return Lines(links);
  }
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& call : m_wait.calls)
      if (call.starts_with("step")) steps.push_back(call);
    return steps;
  }

  fs::path m_folder;
  fs::path m_store;
  CRecordingWaitView m_wait;
  CScriptedHttpServer m_server;
};

TEST_F(LinkTrackerModelTest, ALinkWithoutIdIsCreatedTheOthersUpdatedAndCounted) {
  WriteStore({Link("one", "http://one.example/", "r1", 4, 1), Link("two", "http://two.example/", "", 0, 0),
              Link("three", "http://three.example/", "r3", 0, 2)});
  // Five replies serve three links: one with an id takes two (update, then statistics), one
  // without takes a single reply. So link one gets "OK" and "OK 17", link two gets "OK  new2 ",
  // whose outer spaces are dropped from the id, and link three gets "OK and more", which still
  // counts as accepted, and "OK 5abc", of which only the leading 5 is read.
  const std::string script =
      m_server.Sequence({"OK", "OK 17", "OK  new2 ", "OK and more", "OK 5abc"}, "/track.php");
  CLinkTrackerModel model(m_store.string(), script);
  model.Load();

  model.Synchronize(nullptr);

  const auto requests = m_server.Requests();
  using Query = std::vector<std::pair<std::string, std::string>>;
  const std::vector<Query> expected = {
      {{"u", "http://one.example/"}, {"i", "r1"}},
      {{"s", "on"}, {"i", "r1"}},
      {{"u", "http://two.example/"}},
      {{"u", "http://three.example/"}, {"i", "r3"}},
      {{"s", "on"}, {"i", "r3"}},
  };
  // A differing count must end the test here, because the loop uses the request index on the
  // expected list.
  ASSERT_EQ(requests.size(), expected.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].query, expected[i]) << requests[i].path;
    EXPECT_EQ(requests[i].userAgent, "BrandvikClickTracking");
    EXPECT_TRUE(requests[i].path.find("/track.php?") != std::string::npos) << requests[i].path;
  }
  // Names and impressions are the user's; the service gives identifiers and clicks.
  const std::vector<std::string> after = {"one|http://one.example/|r1|4|17", "two|http://two.example/|new2|0|0",
                                          "three|http://three.example/|r3|0|5"};
  // Clicks are replaced, not added up: link one goes from 1 to 17 and link three from 2 to 5.
  EXPECT_EQ(Lines(model.GetEditor().GetLinks()), after);
  EXPECT_EQ(StoredLines(), after);
  EXPECT_EQ(model.GetEditor().GetSelectedIndex(), -1);
  EXPECT_EQ(m_wait.calls.front(), "create");
  EXPECT_EQ(m_wait.calls[1], std::string("line ") + kSynchronizingText);
  EXPECT_EQ(m_wait.calls[2], "range 3");
  // Progress moves once per link, not per request: three steps for five requests.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"step 1", "step 1", "step 1"}));
  EXPECT_EQ(m_wait.calls.back(), "destroy");
}

TEST_F(LinkTrackerModelTest, AnAddressWithQueryCharactersArrivesWhole) {
  // Space, ampersand, percent, hash and plus all have a meaning in a query. Sent unescaped, %41
  // would arrive as A and the part after # would be lost.
  const std::string url = "http://shop.example.com/a b?x=1&y=%41#part 2+3";
  // Unescaped, this id would break apart and add an s=on pair of its own to the update request.
  const std::string id = "id&s=on #1";
  WriteStore({Link("shop", url, id, 0, 0), Link("new", url, "", 0, 0)});
  CLinkTrackerModel model(m_store.string(), m_server.Sequence({"OK 3", "OK 3", "OK " + id}, "/track.php"));
  model.Load();
  model.Synchronize(nullptr);
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  using Query = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(requests[0].query, (Query{{"u", url}, {"i", id}}));
  EXPECT_EQ(requests[1].query, (Query{{"s", "on"}, {"i", id}}));
  EXPECT_EQ(requests[2].query, (Query{{"u", url}}));
  // The space inside the id survives; only surrounding spaces are dropped.
  EXPECT_EQ(model.GetEditor().GetLinks().GetLink(1).GetRemoteId(), id);
}

TEST_F(LinkTrackerModelTest, AFailureThrowsTheReplyAndKeepsListAndStore) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;  // the service's answers in order
    size_t requests;
    std::string message;
    size_t steps;  // links answered in full before the failure
  };
  // In the third case link one uses two requests and is stepped, then link two's only request
  // fails: three requests, one step. In the first case the update passes but "ok 17" is refused
  // for its lower case, so link one is never stepped and link two never asked.
  const std::vector<Case> cases = {
      {"lower-case ok on statistics", {"OK", "ok 17"}, 2, "ok 17", 0},
      {"refused update", {"Unknown link"}, 1, "Unknown link", 0},
      {"second link fails after the first was counted", {"OK", "OK 9", "ERROR: database down"}, 3,
       "ERROR: database down", 1},
      {"empty answer", {""}, 1, "", 0},
  };
  const std::vector<CLink> before = {Link("one", "http://one.example/", "r1", 0, 1),
                                     Link("two", "http://two.example/", "", 0, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStore(before);
    const std::string storeBefore = ReadAll(m_store);
    // The server's log runs on through all cases, so each case counts only the difference.
    const size_t requestsBefore = m_server.Requests().size();
    CLinkTrackerModel model(m_store.string(), m_server.Sequence(c.replies, "/track.php"));
    model.Load();
    const auto listBefore = Lines(model.GetEditor().GetLinks());
    m_wait.calls.clear();
    try {
      model.Synchronize(nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const CVekException& e) {
      EXPECT_EQ(e.GetMessage(), c.message);
    }
    EXPECT_EQ(m_server.Requests().size() - requestsBefore, c.requests);
    // In the third case 9 clicks were already fetched for link one, yet the list must still show
    // 1: results are taken over only when every link has succeeded.
    EXPECT_EQ(Lines(model.GetEditor().GetLinks()), listBefore);
    EXPECT_EQ(ReadAll(m_store), storeBefore);
    EXPECT_EQ(m_wait.calls.back(), "destroy");
    EXPECT_EQ(Steps().size(), c.steps);
  }
}

TEST_F(LinkTrackerModelTest, TheBodySpeaksWhateverTheStatusButNoAnswerIsAnError) {
  // A good body under an error status still counts; a server that is not there does not.
  WriteStore({Link("one", "http://one.example/", "", 0, 0)});
  CLinkTrackerModel model(m_store.string(), m_server.Reply(500, "OK r9", "/track.php"));
  model.Load();
  model.Synchronize(nullptr);
  EXPECT_EQ(model.GetEditor().GetLinks().GetLink(0).GetRemoteId(), "r9");

  CRefusingPort refusing;
  WriteStore({Link("one", "http://one.example/", "", 0, 0)});
  CLinkTrackerModel offline(m_store.string(), "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/track.php");
  offline.Load();
  try {
    offline.Synchronize(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const CVekException& e) {
    // With no reply to pass on, the message is a fixed text, whereas an empty answer gives an
    // empty message.
    EXPECT_EQ(e.GetMessage(), ClickTracking::kNoAnswerText);
  }
}

TEST_F(LinkTrackerModelTest, AddAndEditSaveTheLinkBeforeTheServiceIsAsked) {
  WriteStore({});
  // The status is 200, but the body does not begin with OK, so each request ends in an exception.
  CLinkTrackerModel model(m_store.string(), m_server.Reply(200, "refused", "/track.php"));
  model.Load();
  EXPECT_THROW(model.Add(Link("new", "http://new.example/", "", 0, 0), nullptr), CVekException);
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"new|http://new.example/||0|0"}));
  EXPECT_EQ(model.GetEditor().GetSelectedIndex(), 0);

  ASSERT_TRUE(model.Select(0));
  EXPECT_THROW(model.UpdateSelected(Link("renamed", "http://other.example/", "", 0, 0), nullptr), CVekException);
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"renamed|http://other.example/||0|0"}));
  // One request per call: the only link has no id, and the refusal ends the call.
  EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(LinkTrackerModelTest, DeleteAsksNothingAndNoLinksAskNothing) {
  WriteStore({Link("one", "http://one.example/", "r1", 0, 1), Link("two", "http://two.example/", "r2", 0, 2)});
  CLinkTrackerModel model(m_store.string(), m_server.Reply(200, "OK 1", "/track.php"));
  model.Load();
  ASSERT_TRUE(model.Select(1));
  model.DeleteSelected();
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"one|http://one.example/|r1|0|1"}));
  // After the last row is deleted, the selection falls on the row before it.
  EXPECT_EQ(model.GetEditor().GetSelectedIndex(), 0);
  ASSERT_TRUE(model.Select(0));
  model.DeleteSelected();
  EXPECT_TRUE(StoredLines().empty());
  EXPECT_FALSE(model.Select(0));  // nothing left to pick
  EXPECT_TRUE(m_server.Requests().empty());

  // With no links: no request, an endless bar, and the store written anew.
  fs::remove(m_store);
  m_wait.calls.clear();
  model.Synchronize(nullptr);
  EXPECT_TRUE(m_server.Requests().empty());
  EXPECT_EQ(m_wait.calls[2], "range 0");
  EXPECT_TRUE(Steps().empty());
  EXPECT_TRUE(fs::exists(m_store));
}

TEST_F(LinkTrackerModelTest, AMissingStoreStartsEmptyAndIsNotWritten) {
  CLinkTrackerModel missing(m_store.string(), m_server.Base() + "/track.php");
  // Loading neither throws nor creates the file; an empty store appears only once something such
  // as synchronizing saves it.
  missing.Load();
  EXPECT_EQ(missing.GetEditor().GetLinks().GetCount(), 0u);
  EXPECT_FALSE(fs::exists(m_store));
}

}  // namespace
