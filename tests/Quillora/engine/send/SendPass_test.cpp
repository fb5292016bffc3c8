// The send step against postfix's smtp-sink on loopback: waiting and failed messages sent,
// old failed messages expired, deliveries recorded, the keys written into "account.cfg".
#include "Quillora/engine/send/SendPass.h"

#include <ctime>
#include <future>
#include <thread>

#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/engine/send/SendAccountConfig.h"
#include "tests/Quillora/engine/send/SendTestSupport.h"

namespace send_test {
namespace {

constexpr int64_t kDay = 86400;

// Every test here drives SendAll or ConfigureSendDaemonAccount against a real daemon whose own
// files lie in the test's folder. The helpers work on the account folder on disk, because that is
// where the daemon and the tests meet: AddFailed plants files there, ConfigValue reads back what
// was configured.
class SendPassTest : public SendTest {
 protected:
  void SetUp() override {
    // The shared set-up comes first, so the daemon starts with the settings file and the event log
    // removed and with the stop flag down.
    SendTest::SetUp();
    ASSERT_TRUE(daemon_.Initialize((base_ / "daemon").string()));
  }
  // A failed message of the account, created `age` seconds ago.
  static void AddFailed(const std::string& accountFolder, const std::string& to, int64_t age) {
    std::vector<std::string> names;
    int index = 0;
    const std::string errors = JoinPath(accountFolder, ".Errors");
    ASSERT_TRUE(SendDaemon::QueueMessageText("From: auto@example.com\r\nTo: " + to +
                                                 "\r\nSubject: failed before\r\n\r\nAgain.\r\n",
                                             errors, index, names));
    // The names handed back by QueueMessageText are not used. The file is found by looking for the
    // address in its text, so each call needs an address of its own: a second call with the same
    // one would change the age of the first file too.
    for (const fs::path& file : EmlFilesBelow(errors)) {
      if (ReadText(file).find(to) != std::string::npos) {
        ASSERT_TRUE(SetFileCreationTime(file.string(), std::time(nullptr) - age));
      }
    }
  }
  // Opens the file anew on each call, so the value is the one on disk at that moment. Only the
  // string comes back; a missing key is not reported as such.
  static std::string ConfigValue(const std::string& root, const std::string& key) {
    std::string value;
    SendDaemon::CConfiguration(JoinPath(root, "account.cfg")).Get(key, value);
    return value;
  }

  SendDaemon::CSendDaemon daemon_;
};

// Units 2, 1 and the rest stand for days, hours and minutes: 7 in unit 2 is 7 * 1440 * 60 = 604800
// seconds, 3 in unit 1 is 3 * 60 * 60 = 10800, and 3 in unit 5 is 3 * 60 = 180.
TEST(ExpiryCutOff, FollowsTheSettingsInSixtyFourBits) {
  struct Case {
    int expire, after, unit;
    int64_t span;  // -1: expiry off
  } const cases[] = {
      {0, 7, 2, -1},
      {1, 7, 2, 604800},
      {1, 3, 1, 10800},
      {1, 3, 5, 180},  // any other unit counts minutes
      {1, 0, 2, 0},
      {1, -5, 2, 0},  // a negative span is no span: the cut-off is now
      // 2.88e9 minutes: wrapped into 32 bits it turns negative and everything expired.
      {1, 2000000, 2, int64_t{2000000} * 1440 * 60},
  };
  // A fixed moment instead of the clock keeps the expected differences exact.
  const std::time_t now = 1773136800;
  for (const Case& c : cases) {
    WriteIntSetting(c.expire, "Service", "ExpireOutgoingMessages");
    WriteIntSetting(c.after, "Service", "ExpireOutgoingAfter");
    WriteIntSetting(c.unit, "Service", "ExpireOutgoingUnit");
    if (c.span < 0) {
      // With expiry off the cut-off is local midnight on 1 January 1971 (tm_year counts from 1900,
      // and the month stays 0), so a file with a present-day date is never older than it.
      std::tm first{};
      first.tm_year = 71;
      first.tm_mday = 1;
      // Lets mktime find out whether summer time applied, as the expected value is local time.
      first.tm_isdst = -1;
      EXPECT_EQ(GetExpiryCutOff(now), std::mktime(&first));
    } else {
      EXPECT_EQ(GetExpiryCutOff(now), now - c.span) << c.after << " in unit " << c.unit;
    }
  }
  // The 77 is a marker: refused minutes must leave the output as it was, while 10080 minutes,
  // seven days, overwrite it with 604800.
  int64_t span = 77;
  EXPECT_FALSE(MinutesToTimeSpan(span, -1));
  EXPECT_EQ(span, 77);
  EXPECT_TRUE(MinutesToTimeSpan(span, 10080));
  EXPECT_EQ(span, 604800);
}

TEST_F(SendPassTest, WaitingAndFailedMessagesAreDeliveredAndRecordedOldFailuresExpire) {
  mail_peers::SmtpSink sink({"-a"}, "sendpass");
  ASSERT_TRUE(sink.Ready());
  CMailingList list = NewAutoresponder("Sales", sink.Port());
  CMailingList disabled = NewAutoresponder("Resting", sink.Port());
  disabled.SetEnabled(false);
  // Only the switch is written. The span comes from the defaults, under which the failure of one
  // day is kept and the one of eight days expires.
  WriteIntSetting(1, "Service", "ExpireOutgoingMessages");
  const CAccountInfo account = OutAccountOf(list);

  QueueFrom(list, "ann@example.org", "Auto-Reply Rule");
  AddFailed(account.AccountFolder, "bob@example.org", kDay);
  AddFailed(account.AccountFolder, "old@example.org", 8 * kDay);
  CAccountInfo broken = account;
  // A copy of the good account without a folder. It stands before the good one in the list, so the
  // deliveries below also show that a damaged account does not end the pass.
  broken.AccountFolder.clear();
  broken.ListNames = "Damaged";

  // The result tells that the pass ran to its end, not that each account could send: it is 1
  // despite the damaged account, and 0 in the test that stops the pass.
  ASSERT_EQ(SendAll({OutAccountOf(disabled), broken, account}, daemon_), 1);

  ASSERT_EQ(sink.Dumps().size(), 2u) << sink.Log();
  std::string delivered;
  // The dumps are joined before the search, so it does not matter which message reached the sink
  // first.
  for (const fs::path& dump : sink.Dumps()) delivered += ReadText(dump);
  EXPECT_NE(delivered.find("To: ann@example.org"), std::string::npos);
  EXPECT_NE(delivered.find("To: bob@example.org"), std::string::npos);
  // The old failure was moved here rather than deleted. ".Errors" is empty because the younger one
  // was put back among the waiting messages and sent.
  EXPECT_EQ(EmlFilesBelow(JoinPath(account.AccountFolder, ".Expired")).size(), 1u);
  EXPECT_EQ(EmlFilesBelow(JoinPath(account.AccountFolder, ".Errors")).size(), 0u);
  // The failed message carries no origin: only the prepared one is recorded.
  EXPECT_EQ(ActivityOf(list), (std::vector<std::string>{"ann@example.org | Auto-Reply Rule | 4"}));
  EXPECT_FALSE(fs::exists(OutAccountOf(disabled).AccountFolder)) << "an inactive account is not touched";

  EXPECT_EQ(CountInLog("Sending messages for autoresponder \"Sales\" using SMTP server \"127.0.0.1\"."), 1);
  EXPECT_EQ(CountInLog("Sent 2 message(s)."), 1);
  EXPECT_EQ(CountInLog("Autoresponder \"Damaged\" has no sending account; its messages are not sent."), 1);
  // Posts() empties the sink, so the check after the second pass sees that pass alone. The value
  // posted is the number of messages sent, 2.
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].code, 12);
  EXPECT_EQ(posts[0].value, 2);
  // The password must not be readable in the log or in the raw text of "account.cfg", yet
  // CConfiguration has to give it back unchanged.
  EXPECT_EQ(LogText().find("relay secret 7"), std::string::npos);
  EXPECT_EQ(ReadText(JoinPath(account.AccountFolder, "account.cfg")).find("relay secret 7"), std::string::npos);
  EXPECT_EQ(ConfigValue(account.AccountFolder, "Password"), "relay secret 7");

  // Nothing waiting: no line, no status.
  ASSERT_EQ(SendAll({account}, daemon_), 1);
  // The log is not cleared between the passes, so the one line found is that of the first.
  EXPECT_EQ(CountInLog("Sent "), 1);
  EXPECT_TRUE(Posts().empty());
}

TEST_F(SendPassTest, AStopLeavesTheMessagesWaitingWithoutReport) {
  mail_peers::SmtpSink sink({"-a"}, "sendstop");
  ASSERT_TRUE(sink.Ready());
  CMailingList list = NewAutoresponder("Stopped", sink.Port());
  const CAccountInfo account = OutAccountOf(list);
  QueueFrom(list, "ann@example.org", "hint");
  AddFailed(account.AccountFolder, "bob@example.org", kDay);

  SetServerStopRequested(true);
  // The stop is already requested when the pass begins. The check is not a fatal one, so the next
  // line lowers the process-wide flag even if it fails.
  EXPECT_EQ(SendAll({account}, daemon_), 0);
  SetServerStopRequested(false);

  EXPECT_TRUE(sink.Dumps().empty());
  // Registered, configured and its failed message put back, but not dispatched.
  EXPECT_EQ(ConfigValue(account.AccountFolder, "HostName"), "127.0.0.1");
  // Counts just the files exactly one folder below the account folder. A message still in
  // ".Errors" lies one level deeper and is left out, so 2 means the queued message plus the failed
  // one that was put back.
  std::vector<fs::path> waiting;
  for (const fs::path& file : EmlFilesBelow(account.AccountFolder))
    if (file.parent_path().parent_path() == fs::path(account.AccountFolder)) waiting.push_back(file);
  EXPECT_EQ(waiting.size(), 2u);
  EXPECT_EQ(CountInLog("Sent "), 0);
  EXPECT_TRUE(Posts().empty());
}

// The daemon holds its lock while it tells the handler, and the handler then waits for the
// table mutex: a thread that holds the table mutex meanwhile only delays the record, as
// long as nobody waits for the daemon while holding the table mutex.
TEST_F(SendPassTest, AnotherThreadHoldingTheTableMutexOnlyDelaysTheRecord) {
  mail_peers::SmtpSink sink({"-a"}, "sendlock");
  ASSERT_TRUE(sink.Ready());
  CMailingList list = NewAutoresponder("Locked", sink.Port());
  const CAccountInfo account = OutAccountOf(list);
  QueueFrom(list, "ann@example.org", "Held");

  // Makes the sender start only once the other thread has the mutex; without it the pass could be
  // over before there is anything to wait for.
  std::promise<void> holding;
  std::thread editor([&] {
    // Held until the sink has a message. If the pass needed this mutex before dispatching, the two
    // threads would wait for each other.
    Platform::NamedMutexLock lock(GetMailingLists().GetMutex());
    holding.set_value();
    while (sink.Dumps().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The sender has its reply now and is on its way into the handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  holding.get_future().wait();
  // Not a fatal check: leaving the test here would destroy a thread that was not joined, which
  // ends the process.
  EXPECT_EQ(SendAll({account}, daemon_), 1);
  editor.join();
  EXPECT_EQ(ActivityOf(list), (std::vector<std::string>{"ann@example.org | Held | 4"}));
}

TEST_F(SendPassTest, TheKeysOfRelayAndDirectDelivery) {
  CAccountInfo relay;
  relay.HostAddress = "relay.example.com";
  relay.LoginName = "who";
  relay.LoginPassword = "pw";
  // The key is written as an unsigned 32-bit number, so -1 comes out as 4294967295.
  relay.MessagesPerConnection = -1;
  relay.PopBeforeSmtp = 1;
  relay.PopHost = "pop.example.com";
  relay.PopLoginName = "pop-who";
  relay.PopLoginPassword = "pop-pw";
  relay.ListNames = "Price Desk";
  // Keeps the relay and POP values, so the second case shows which of them direct delivery
  // replaces: host, login and password become its own and PopHostName is emptied, while PopLogin
  // stays.
  CAccountInfo direct = relay;
  direct.DirectDelivery = 1;
  direct.DirectDnsServer = "192.0.2.53";
  direct.UseDnsFallback = 1;
  direct.DirectHostName = "mx-out.example.com";
  direct.DirectLogin = 1;
  direct.DirectLoginName = "direct-who";
  direct.DirectPassword = "direct-pw";
  WriteIntSetting(5353, "Service", "DnsPort");

  // A case lists just the keys it is about. In the first, Login is expected empty although
  // LoginName is set, while the password is still written.
  struct Case {
    const CAccountInfo* account;
    std::vector<std::pair<std::string, std::string>> keys;
  } const cases[] = {
      {&relay,
       {{"MaxConnections", "1"}, {"MaxMessagesPerConnection", "4294967295"}, {"Timeout", "60"}, {"Port", "25"},
        {"TurnOffDeliveryNotifications", "False"}, {"Autoresponders", "Price Desk"},
        {"SendMethod", "SmtpMessageSender2"}, {"HostName", "relay.example.com"}, {"Login", ""}, {"Password", "pw"},
        {"PopHostName", "pop.example.com"}, {"PopLogin", "pop-who"}, {"PopPassword", "pop-pw"},
        {"DnsHostAddress", ""}}},
      {&direct,
       {{"SendMethod", "DirectMessageSender"}, {"DnsHostAddress", "192.0.2.53"}, {"DnsPort", "5353"},
        {"DnsTimeout", "10"}, {"DnsRetries", "4"}, {"DnsUseFallback", "1"}, {"HostName", "mx-out.example.com"},
        {"Login", "direct-who"}, {"Password", "direct-pw"}, {"PopHostName", ""}, {"PopLogin", "pop-who"}}},
  };
  SendDaemon::CEmptySendDaemonMessageHandler handler;
  int serial = 0;
  for (const Case& c : cases) {
    // Each case gets a folder of its own, "account1" for the relay and "account2" for direct
    // delivery, so no key is left over from the other. "account1" is used again below.
    std::string root = (base_ / ("account" + std::to_string(++serial))).string();
    // Registration has to come before configuration; the last check of this test shows the failure
    // without it.
    ASSERT_TRUE(daemon_.RegisterAccount(root));
    ASSERT_TRUE(ConfigureSendDaemonAccount(root, *c.account, daemon_, &handler));
    for (const auto& [key, value] : c.keys) EXPECT_EQ(ConfigValue(root, key), value) << key;
  }

  // EnableTrace follows DebugMode only upwards: switched off, the earlier "1" stays.
  const std::string root = (base_ / "account1").string();
  WriteIntSetting(1, "Execution", "DebugMode");
  ASSERT_TRUE(ConfigureSendDaemonAccount(root, relay, daemon_, &handler));
  WriteIntSetting(0, "Execution", "DebugMode");
  ASSERT_TRUE(ConfigureSendDaemonAccount(root, relay, daemon_, &handler));
  EXPECT_EQ(ConfigValue(root, "EnableTrace"), "1");
  // An account the daemon does not know: the first write fails and ends it.
  EXPECT_FALSE(ConfigureSendDaemonAccount((base_ / "unknown").string(), relay, daemon_, &handler));
}

}  // namespace
}  // namespace send_test
