// The send step against a scripted relay on loopback that refuses as postfix does: what a
// refusal says decides whether the messages are tried again at the next pass. A refusal
// of the account (relaying denied, the sender refused, everyone refused alike over a
// connection) keeps them queued with one error line per pass; a message whose own
// recipient is refused beside messages the relay takes ends in ".Errors/.Refused", which
// expires like ".Errors"; a recipient greylisted beside one the relay takes gets the
// message at the next pass, the other one never twice. A relay that cannot be had at all
// costs a pass one or two attempts and one error line, whatever the queue holds.
#include "Quillora/engine/send/SendPass.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/SendDaemon/VekMessageLogger.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "tests/Quillora/Shared/SendDaemon/ScriptedPeers.h"
#include "tests/Quillora/engine/send/SendTestSupport.h"

namespace send_test {
namespace {

constexpr int64_t kDay = 86400;

class SendRefusalsTest : public SendTest {
 protected:
  void SetUp() override {
    SendTest::SetUp();
    // The daemon's lines into the event log, as the program has them.
    SendDaemon::CMessageLogger::SetInstance(new CVekMessageLogger);
    ASSERT_TRUE(daemon_.Initialize((base_ / "daemon").string()));
  }
  void TearDown() override {
    SendDaemon::CMessageLogger::SetInstance(new SendDaemon::CMessageLogger);
    SendTest::TearDown();
  }
  // The account's messages in one of its folders ("" for the account folder itself, where
  // they wait); ".Errors" leaves out ".Errors/.Refused".
  static std::vector<fs::path> In(const CAccountInfo& account, const std::string& folder) {
    std::vector<fs::path> files;
    const fs::path top = fs::path(account.AccountFolder) / folder;
    for (const fs::path& file : EmlFilesBelow(top))
      if (file.parent_path().parent_path() == top) files.push_back(file);
    return files;
  }
  static void QueueText(CMailingList& list, const std::string& headers, const std::string& hint) {
    CMessage message;
    message.Parse(headers + "Content-Type: text/plain\n\nHello.\n");
    message.SetOriginListId(list.GetGuid());
    message.SetSourceHint(hint);
    PrepareAndQueueMessage(message, GetOutboxFolder(list));
  }

  SendDaemon::CSendDaemon daemon_;
};

// A relay that refuses the account in the first connection only, as one does until the
// user puts the account right: the first pass sends nothing and says once what the relay
// said of the account, naming the relay and the autoresponder; every message waits in
// ".Errors", none in ".Errors/.Refused", and the next pass sends each of them once.
TEST_F(SendRefusalsTest, ARelayThatRefusesTheAccountLeavesEveryMessageForTheNextPass) {
  const struct {
    const char* mode;
    const char* line;   // what the account's error line says after the relay's name
    const char* reply;  // the relay's words in it
  } cases[] = {
      {"policy-denyfirst", "refused the sending account rather than its messages (",
       "554 5.7.1 <ann@example.org>: Relay access denied"},
      {"policy-senderfirst", "refused the sending account rather than its messages (",
       "553 5.1.8 <auto@example.com>: Domain not found"},
      {"policy-refusefirst", "refused every recipient of every message sent over one connection (", "User unknown"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove(GetEventLogPath());
    scripted_peers::ScriptedSmtp relay(c.mode);
    ASSERT_TRUE(relay.WaitReady()) << relay.Output();
    const std::string name = "Sales " + std::to_string(++serial);
    CMailingList list = NewAutoresponder(name, relay.Port());
    const CAccountInfo account = OutAccountOf(list);
    const std::vector<std::string> to = {"ann@example.org", "bob@example.org", "cy@example.org"};
    for (const std::string& address : to) QueueFrom(list, address, "Auto-Reply Rule");
    const std::string line = "The SMTP server \"127.0.0.1\" at port " + std::to_string(relay.Port()) +
                             " of autoresponder \"" + name + "\" " + c.line;

    ASSERT_EQ(SendAll({account}, daemon_), 1);
    EXPECT_EQ(relay.Count("delivered"), 0u) << relay.Events();
    EXPECT_EQ(In(account, ".Errors").size(), 3u);
    EXPECT_TRUE(In(account, ".Errors/.Refused").empty());
    EXPECT_EQ(CountInLog(c.line), 1) << LogText();
    EXPECT_EQ(CountInLog(line), 1) << LogText();
    EXPECT_EQ(CountInLog(account.AccountFolder + "\""), 0) << LogText();
    EXPECT_GE(CountInLog(c.reply), 1) << LogText();
    EXPECT_EQ(CountInLog("for good"), 0) << LogText();

    ASSERT_EQ(SendAll({account}, daemon_), 1);
    ASSERT_EQ(SendAll({account}, daemon_), 1);
    for (const std::string& address : to)
      EXPECT_EQ(relay.Count("delivered " + address + " For " + address), 1u) << relay.Events();
    EXPECT_TRUE(EmlFilesBelow(account.AccountFolder).empty());
    EXPECT_EQ(CountInLog(c.line), 1) << LogText();
  }
}

// A message whose one recipient the relay does not know, among messages it takes over the
// same connection, is refused for its own sake: it alone ends in ".Errors/.Refused", is
// not tried again, and expires from there as failed messages do.
TEST_F(SendRefusalsTest, AMessageRefusedAmongTakenOnesIsParkedAloneAndExpires) {
  scripted_peers::ScriptedSmtp relay("policy");
  ASSERT_TRUE(relay.WaitReady()) << relay.Output();
  CMailingList list = NewAutoresponder("Prices", relay.Port());
  const CAccountInfo account = OutAccountOf(list);
  for (const char* to : {"ann@example.org", "refused-joe@example.org", "bob@example.org"}) QueueFrom(list, to, "hint");

  ASSERT_EQ(SendAll({account}, daemon_), 1);
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  EXPECT_EQ(relay.Count("delivered ann@example.org"), 1u) << relay.Events();
  EXPECT_EQ(relay.Count("delivered bob@example.org"), 1u) << relay.Events();
  EXPECT_EQ(relay.Count("C: RCPT TO:<refused-joe@example.org>"), 1u) << relay.Events();
  const std::vector<fs::path> refused = In(account, ".Errors/.Refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(ReadText(refused[0]).find("To: refused-joe@example.org"), std::string::npos);
  EXPECT_TRUE(In(account, ".Errors").empty());
  EXPECT_EQ(CountInLog("for good (The server refused every recipient -> 550 5.1.1"), 1) << LogText();
  EXPECT_EQ(CountInLog("refused the sending account"), 0) << LogText();
  EXPECT_EQ(CountInLog("refused every recipient of every message"), 0) << LogText();

  // Expired with the failed messages once old enough; a fresh one stays.
  WriteIntSetting(1, "Service", "ExpireOutgoingMessages");
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  EXPECT_EQ(In(account, ".Errors/.Refused").size(), 1u);
  ASSERT_TRUE(SetFileCreationTime(refused[0].string(), std::time(nullptr) - 8 * kDay));
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  EXPECT_TRUE(In(account, ".Errors/.Refused").empty());
  const std::vector<fs::path> expired = In(account, ".Expired");
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_NE(ReadText(expired[0]).find("To: refused-joe@example.org"), std::string::npos);
  EXPECT_EQ(relay.Count("C: RCPT TO:<refused-joe@example.org>"), 1u) << relay.Events();
}

// One message to two recipients: the relay takes one and greylists the other. The first
// gets the message once; the file, rewritten to name the second alone, waits in ".Errors"
// and reaches the second at the next pass, with its headers as they were. A file so
// rewritten and left in ".Queue" (as a kill right after the rewrite leaves it) goes to
// the second alone as well.
TEST_F(SendRefusalsTest, ARecipientGreylistedBesideATakenOneGetsTheMessageAtTheNextPass) {
  scripted_peers::ScriptedSmtp relay("policy");
  ASSERT_TRUE(relay.WaitReady()) << relay.Output();
  CMailingList list = NewAutoresponder("Forwards", relay.Port());
  const CAccountInfo account = OutAccountOf(list);
  QueueText(list, "From: auto@example.com\nTo: ann@example.org\nCc: grey-bob@example.org\nSubject: Both\n", "Forward");

  ASSERT_EQ(SendAll({account}, daemon_), 1);
  EXPECT_EQ(relay.Count("delivered ann@example.org Both"), 1u) << relay.Events();
  EXPECT_EQ(relay.Count("delivered grey-bob@example.org"), 0u) << relay.Events();
  EXPECT_EQ(CountInLog("The server refused the recipient \"grey-bob@example.org\" for now: 450 4.2.0"), 1)
      << LogText();
  const std::vector<fs::path> waiting = In(account, ".Errors");
  ASSERT_EQ(waiting.size(), 1u);
  CMimeHeader header;
  ASSERT_TRUE(header.LoadFromFile(waiting[0].string()));
  EXPECT_EQ(header.GetHeader("X-Vek-Recipients-Left"), "grey-bob@example.org");
  EXPECT_EQ(ActivityOf(list), (std::vector<std::string>{"ann@example.org | Forward | 4"}));

  // As a kill after the rewrite would leave it: in ".Queue", which the next pass returns.
  const fs::path queued = fs::path(account.AccountFolder) / ".Queue" / "1" / "7.eml";
  fs::create_directories(queued.parent_path());
  fs::rename(waiting[0], queued);
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  EXPECT_EQ(relay.Count("delivered ann@example.org"), 1u) << relay.Events();
  EXPECT_EQ(relay.Count("delivered grey-bob@example.org Both"), 1u) << relay.Events();
  EXPECT_EQ(relay.Count("C: To: ann@example.org"), 2u) << "the headers go out as they were";
  EXPECT_EQ(relay.Count("C: CC: grey-bob@example.org"), 2u) << relay.Events();
  EXPECT_EQ(relay.Count("C: X-Vek"), 0u) << relay.Events();
  EXPECT_TRUE(EmlFilesBelow(account.AccountFolder).empty());
  EXPECT_EQ(ActivityOf(list),
            (std::vector<std::string>{"ann@example.org | Forward | 4", "grey-bob@example.org | Forward | 4"}));
}

// The relay down (its port closed), then greeting with 421: the pass makes one attempt
// (two at most: the job running and the one in its line), writes one error line that
// names the autoresponder, the server and the reason, and keeps every message; once the
// relay is up, each message goes once.
TEST_F(SendRefusalsTest, AnUnreachableRelayCostsAPassOneLineAndTheMessagesWait) {
  constexpr int kMessages = 40;
  const unsigned port = mail_peers::FreePort();
  CMailingList list = NewAutoresponder("Replies", port);
  const CAccountInfo account = OutAccountOf(list);
  std::vector<std::string> to;
  for (int i = 0; i < kMessages; ++i) {
    to.push_back("reader" + std::to_string(i) + "@example.org");
    QueueFrom(list, to.back(), "Auto-Reply Rule");
  }
  const std::string server = "\"127.0.0.1\" at port " + std::to_string(port);

  ASSERT_EQ(SendAll({account}, daemon_), 1);  // nothing listens there
  EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
  const std::string line = "The SMTP server " + server + " of autoresponder \"Replies\" cannot be reached (";
  EXPECT_EQ(CountInLog(line + "Unable to connect to the server " + server), 1) << LogText();
  EXPECT_EQ(EmlFilesBelow(account.AccountFolder).size(), static_cast<size_t>(kMessages));
  {
    fs::remove(GetEventLogPath());
    scripted_peers::ScriptedSmtp relay("unavailable", "127.0.0.1", port);
    ASSERT_TRUE(relay.WaitReady()) << relay.Output();
    // The probe of the port is a connection too: counted once the server has closed it.
    for (int i = 0; i < 60000 && relay.Count("closed") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t probes = relay.Count("connect");
    ASSERT_EQ(SendAll({account}, daemon_), 1);
    EXPECT_GE(relay.Count("connect") - probes, 1u) << relay.Events();
    EXPECT_LE(relay.Count("connect") - probes, 2u) << relay.Events();
    EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
    EXPECT_EQ(CountInLog(line + "The server refused the command -> 421 4.3.2 Service not available"), 1) << LogText();
    EXPECT_EQ(EmlFilesBelow(account.AccountFolder).size(), static_cast<size_t>(kMessages));
  }
  fs::remove(GetEventLogPath());
  scripted_peers::ScriptedSmtp relay("policy", "127.0.0.1", port);
  ASSERT_TRUE(relay.WaitReady()) << relay.Output();
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  for (const std::string& address : to)
    EXPECT_EQ(relay.Count("delivered " + address + " For " + address), 1u) << relay.Events();
  EXPECT_TRUE(EmlFilesBelow(account.AccountFolder).empty());
  EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();
}

}  // namespace
}  // namespace send_test
