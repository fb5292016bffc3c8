// The direct sender delivering to port 25 of mail exchangers named by dnsmasq. Port 25 and
// the exchangers' addresses (127.0.0.1 to 127.0.0.3) need a private network: the test runs
// itself again as root inside `unshare --mount --net` with only loopback up, and skips
// (saying so) where that is not possible. The direct sender closing the connection that
// its fall-back relay left open needs neither: it runs as any user.
#include "Quillora/Shared/SendDaemon/DirectMessageSender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "MailPeers.h"
#include "ScriptedPeers.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kInsideVariable = "QUILLORA_TEST_NET_NAMESPACE";

class LineLogger : public CMessageLogger {
 public:
  void LogInfo(const std::string& text) override { Add("info: " + text); }
  void LogError(const std::string& text) override { Add("error: " + text); }
  void LogWarning(const std::string& text) override { Add("warning: " + text); }
  void LogDebug(const std::string& text) override { Add("debug: " + text); }
  void Add(const std::string& line) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(line);
      hook = onLine;
    }
    if (hook) hook(line);
  }
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const auto& line) { return line.find(part) != std::string::npos; }));
  }
  std::mutex lock;
  std::vector<std::string> lines;
  void SetHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> guard(lock);
    onLine = std::move(hook);
  }
  // Called on the logging thread after each line.
  std::function<void(const std::string&)> onLine;
};

// Runs the current test again inside a private network namespace; false when that is not
// possible here (then the caller skips).
bool RunInsidePrivateNetwork(int& exitCode) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path marker = test_home::Root() / (std::string(info->name()) + ".inside");
  fs::remove(marker);
  const std::string command = std::string("unshare --mount --net -- env ") + kInsideVariable + "=" + marker.string() +
                              " /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=" + info->test_suite_name() +
                              "." + info->name() + " >" + (test_home::Root() / "inside.log").string() + " 2>&1";
  const int status = std::system(command.c_str());
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return fs::exists(marker);
}

enum class Network { Inside, RanOutside, Unavailable };

// Inside the private network namespace (loopback brought up): Inside, and the test's body
// goes on. Outside: runs the test there and gives RanOutside, or Unavailable with the
// reason when that is not possible here.
Network EnterPrivateNetwork(std::string& reason) {
  const char* inside = std::getenv(kInsideVariable);
  if (inside != nullptr) {
    std::ofstream(inside) << "started\n";
    EXPECT_EQ(std::system("ip link set lo up"), 0);
    return Network::Inside;
  }
  if (::geteuid() != 0) {
    reason = "direct delivery needs root for a private network with port 25";
    return Network::Unavailable;
  }
  int exitCode = 0;
  if (!RunInsidePrivateNetwork(exitCode)) {
    reason = "unshare --mount --net is not possible here: " + mail_peers::ReadFile(test_home::Root() / "inside.log");
    return Network::Unavailable;
  }
  EXPECT_EQ(exitCode, 0) << mail_peers::ReadFile(test_home::Root() / "inside.log");
  return Network::RanOutside;
}

size_t WaitForDumps(const mail_peers::SmtpSink& sink, size_t count) {
  size_t found = 0;
  for (int i = 0; i < 250 && (found = sink.Dumps().size()) < count; ++i) std::this_thread::sleep_for(20ms);
  return found;
}

TEST(DirectSenderTest, ExchangersInOrderPerDomainWithTheFallBackRelay) {
  std::string reason;
  const Network network = EnterPrivateNetwork(reason);
  if (network == Network::Unavailable) GTEST_SKIP() << reason;
  if (network == Network::RanOutside) return;

  mail_peers::SmtpSink first({"-Q", "RCPT"}, "mx-refusing", "127.0.0.2", 25);
  mail_peers::SmtpSink second({}, "mx-accepting", "127.0.0.1", 25);
  mail_peers::SmtpSink other({}, "mx-other", "127.0.0.3", 25);
  mail_peers::SmtpSink refusing({"-f", "RCPT"}, "mx-refusing-for-good", "127.0.0.4", 25);
  mail_peers::SmtpSink refusingSender({"-f", "MAIL"}, "mx-refusing-the-sender", "127.0.0.5", 25);
  mail_peers::SmtpSink relay({}, "relay");
  ASSERT_TRUE(first.Ready() && second.Ready() && other.Ready() && refusing.Ready() && refusingSender.Ready() &&
              relay.Ready());
  const unsigned dnsPort = mail_peers::FreePort(SOCK_DGRAM);
  mail_peers::Process dns({"/usr/sbin/dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
                           "--bind-interfaces", "--listen-address=127.0.0.1", "--pid-file=",
                           "--port=" + std::to_string(dnsPort), "--local=/test/",
                           "--mx-host=a.test,mx1.a.test,10", "--mx-host=a.test,mx2.a.test,20",
                           "--host-record=mx1.a.test,127.0.0.2", "--host-record=mx2.a.test,127.0.0.1",
                           "--mx-host=b.test,mx.b.test,10", "--host-record=mx.b.test,127.0.0.3",
                           "--mx-host=c.test,mx.c.test,10", "--host-record=mx.c.test,127.0.0.4",
                           "--mx-host=d.test,mx1.d.test,10", "--host-record=mx1.d.test,127.0.0.2",
                           "--mx-host=d.test,mx2.d.test,20", "--host-record=mx2.d.test,127.0.0.4",
                           "--mx-host=e.test,mx.e.test,10", "--host-record=mx.e.test,127.0.0.2",
                           "--mx-host=f.test,mx.f.test,10", "--host-record=mx.f.test,127.0.0.5",
                           "--host-record=nodata.test,127.0.0.1", "--address=/nx.test/"});
  ASSERT_TRUE(mail_peers::WaitForPort(dns, dnsPort));

  auto* logger = new LineLogger;
  CMessageLogger::SetInstance(logger);
  const fs::path folder = test_home::Root() / "direct";
  CConfiguration configuration((folder / "account.cfg").string());
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"DnsHostAddress", "127.0.0.1"}, {"DnsPort", std::to_string(dnsPort)}, {"DnsTimeout", "5"},
           {"DnsRetries", "1"}, {"DnsUseFallback", "0"}, {"Timeout", "20"}, {"HostName", "127.0.0.1"},
           {"Port", std::to_string(relay.Port())}})
    ASSERT_TRUE(configuration.Set(key, value));
  const std::string file = (folder / "message.eml").string();
  senddaemon_test::WriteAll(file, senddaemon_test::MessageText("direct"));
  CDirectMessageSender sender(false);

  // No recipient address at all is a failure, never a success with nothing sent.
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "", file));
  EXPECT_EQ(GetLastErrorText(), "Invalid email address: ");

  // The first exchanger refuses, the second accepts.
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "x@a.test", file)) << GetLastErrorText();
  EXPECT_EQ(logger->Count("info: Sending through the following server: \"mx1.a.test\"."), 1u);
  EXPECT_EQ(logger->Count("info: Sending through the following server: \"mx2.a.test\"."), 1u);
  EXPECT_EQ(logger->Count("info: Cannot send message through the server."), 1u);
  EXPECT_EQ(WaitForDumps(second, 1), 1u);

  // Two domains, each through its own exchanger.
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "y@a.test, z@B.test", file)) << GetLastErrorText();
  EXPECT_EQ(WaitForDumps(second, 2), 2u);
  EXPECT_EQ(WaitForDumps(other, 1), 1u);
  EXPECT_EQ(mail_peers::ReadFile(other.Dumps()[0]).find("y@a.test"), std::string::npos);

  // No exchangers: the domain itself.
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "n@nodata.test", file)) << GetLastErrorText();
  EXPECT_EQ(logger->Count("info: Sending through the following server: \"nodata.test\"."), 1u);
  EXPECT_EQ(WaitForDumps(second, 3), 3u);

  // NXDOMAIN fails without the fall-back, and names the domain; with it, the relay takes it.
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "q@nx.test", file));
  EXPECT_NE(GetLastErrorText().find("Delivery failed for nx.test: "), std::string::npos) << GetLastErrorText();
  EXPECT_EQ(logger->Count("Unable to read MX record using the following DNS server: \"127.0.0.1\""), 1u);
  // Beside a domain that took it, the message counts as sent, and only the recipient of
  // the failed domain is left for the next try: b.test never gets it twice.
  EXPECT_TRUE(sender.Send(&configuration, "a@example.com", "q@nx.test, r@b.test", file));
  EXPECT_EQ(sender.GetLastOutcome(true).recipientsLeft, std::vector<std::string>{"q@nx.test"});
  EXPECT_EQ(logger->Count("warning: The message was not delivered to \"nx.test\""), 1u);
  EXPECT_EQ(WaitForDumps(other, 2), 2u);
  EXPECT_TRUE(relay.Dumps().empty());
  ASSERT_TRUE(configuration.Set("DnsUseFallback", "1"));
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "q@nx.test", file)) << GetLastErrorText();
  EXPECT_EQ(WaitForDumps(relay, 1), 1u);

  // A DNS server that does not answer: the relay as well.
  ASSERT_TRUE(configuration.Set("DnsPort", std::to_string(mail_peers::FreePort(SOCK_DGRAM))));
  ASSERT_TRUE(configuration.Set("DnsTimeout", "1"));
  ASSERT_TRUE(configuration.Set("DnsRetries", "0"));
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "s@unknown.test", file)) << GetLastErrorText();
  EXPECT_EQ(WaitForDumps(relay, 2), 2u);

  // A message is refused for good only when each domain that failed was, by one of its
  // exchangers: c.test's one exchanger answers RCPT with a 5xx; d.test's first answers
  // 421, its second 5xx; e.test's one exchanger answers 421; nx.test gets no answer from
  // DNS. The domains' own names, tried last, have no address.
  ASSERT_TRUE(configuration.Set("DnsPort", std::to_string(dnsPort)) && configuration.Set("DnsTimeout", "5") &&
              configuration.Set("DnsUseFallback", "0"));
  const struct {
    const char* recipients;
    bool sent;
    bool forGood;
  } refusals[] = {
      {"x@c.test", false, true},
      {"x@c.test, y@b.test", true, false},  // b.test took it: not to be sent there again
      {"x@d.test", false, true},
      {"x@e.test", false, false},
      {"x@c.test, q@nx.test", false, false},
      {"x@c.test, x@e.test", false, false},
      {"x@a.test", true, false},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.recipients);
    EXPECT_EQ(sender.Send(&configuration, "a@example.com", c.recipients, file), c.sent) << GetLastErrorText();
    EXPECT_EQ(sender.WasRefusedForGood(), c.forGood) << GetLastErrorText();
  }

  // f.test's one exchanger refuses the sender address (MAIL FROM): a refusal of the
  // account, not of the message, which the outcome names with that exchanger and its
  // port (the account's line names them), not the relay of the settings.
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "x@f.test", file));
  EXPECT_FALSE(sender.WasRefusedForGood());
  SendOutcome outcome = sender.GetLastOutcome(false);
  EXPECT_EQ(outcome.accountRefusal.substr(0, 4), "500 ") << outcome.accountRefusal;  // smtp-sink's refusal
  EXPECT_EQ(outcome.refusingHost, "mx.f.test");
  EXPECT_EQ(outcome.refusingPort, 25u);
  // The next message's outcome is its own.
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "x@a.test", file)) << GetLastErrorText();
  outcome = sender.GetLastOutcome(true);
  EXPECT_TRUE(outcome.accountRefusal.empty()) << outcome.accountRefusal;
  EXPECT_TRUE(outcome.refusingHost.empty());
  CMessageLogger::SetInstance(new CMessageLogger);
}

// A domain with 500 exchangers that all take the connection and never greet, or that
// take each message slowly and then refuse it: a message tries a few of them within a
// bounded time, never all of them.
TEST(DirectSenderTest, ADomainOfManyDeadExchangersCostsAFewTimeOutsNotHundreds) {
  std::string reason;
  const Network network = EnterPrivateNetwork(reason);
  if (network == Network::Unavailable) GTEST_SKIP() << reason;
  if (network == Network::RanOutside) return;
  scripted_peers::ScriptedDns dns;
  ASSERT_TRUE(dns.WaitReady()) << dns.Output();
  auto* logger = new LineLogger;
  CMessageLogger::SetInstance(logger);
  const fs::path folder = test_home::Root() / "direct-many";
  CConfiguration configuration((folder / "account.cfg").string());
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"DnsHostAddress", "127.0.0.1"}, {"DnsPort", std::to_string(dns.Port())}, {"DnsTimeout", "5"},
           {"DnsRetries", "1"}, {"DnsUseFallback", "0"}, {"Timeout", "1"}})
    ASSERT_TRUE(configuration.Set(key, value));
  const std::string file = (folder / "message.eml").string();
  senddaemon_test::WriteAll(file, senddaemon_test::MessageText("many"));
  CDirectMessageSender sender(false);
  const std::string tried = "info: Sending through the following server: \"mx";
  {
    scripted_peers::ScriptedSmtp silent("silent", "127.0.0.1", 25);
    ASSERT_TRUE(silent.WaitReady()) << silent.Output();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "x@many.test", file));
    // Five exchangers, a time-out each for the greeting; all 500 would take minutes.
    EXPECT_EQ(logger->Count(tried), 5u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 120s);
    // The five, after the one that found the port open.
    EXPECT_EQ(silent.Count("connect"), 6u) << silent.Events();
  }
  {
    // Each exchanger takes over 3 s before it refuses; no new one starts after ten
    // time-outs (10 s) for the domain, so at most four are tried.
    scripted_peers::ScriptedSmtp slow("slowdot", "127.0.0.1", 25);
    ASSERT_TRUE(slow.WaitReady()) << slow.Output();
    const size_t before = logger->Count(tried);
    EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "y@many.test", file));
    const size_t count = logger->Count(tried) - before;
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 4u);
    EXPECT_EQ(slow.Count("accepted"), 0u);
  }
  CMessageLogger::SetInstance(new CMessageLogger);
}

// The TCP connections of this network namespace that are established towards the port:
// the client ends only (a server's own sockets have the port as their local one).
size_t ConnectionsTo(unsigned port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  size_t count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const size_t colon = remote.find(':');
    if (colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == port && state == "01")
      ++count;
  }
  return count;
}

size_t WaitForConnectionsTo(unsigned port, size_t count) {
  size_t found = 0;
  for (int i = 0; i < 250 && (found = ConnectionsTo(port)) != count; ++i) std::this_thread::sleep_for(20ms);
  return found;
}

class Outcome : public IMessageSender_SendMessageEvents {
 public:
  void OnSendSucceeded(const std::string& /*messageFile*/) override { m_result.set_value(true); }
  void OnSendFailed(const std::string& /*messageFile*/) override { m_result.set_value(false); }
  bool Get() { return m_result.get_future().get(); }

 private:
  std::promise<bool> m_result;
};

// A message that went to the fall-back relay leaves the relay's connection open (it allows
// many messages per connection); the direct sender closes it on its own thread when it is
// told to disconnect: at once when idle, after the message when told during one.
TEST(DirectSenderTest, DisconnectClosesTheConnectionTheFallBackRelayLeftOpen) {
  mail_peers::SmtpSink relay({}, "relay");
  ASSERT_TRUE(relay.Ready()) << relay.Log();
  auto* logger = new LineLogger;
  CMessageLogger::SetInstance(logger);
  const fs::path folder = test_home::Root() / "direct-disconnect";
  CConfiguration configuration((folder / "account.cfg").string());
  // Nothing listens on the DNS port: the look-up fails at once and the relay takes over.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"DnsHostAddress", "127.0.0.1"}, {"DnsPort", std::to_string(mail_peers::FreePort(SOCK_DGRAM))},
           {"DnsTimeout", "1"}, {"DnsRetries", "0"}, {"DnsUseFallback", "1"}, {"Timeout", "20"},
           {"HostName", "127.0.0.1"}, {"Port", std::to_string(relay.Port())}})
    ASSERT_TRUE(configuration.Set(key, value));
  const std::string file = (folder / "message.eml").string();
  senddaemon_test::WriteAll(file, senddaemon_test::MessageText("disconnect"));
  CDirectMessageSender sender(true);

  for (const bool duringTheMessage : {false, true}) {
    SCOPED_TRACE(duringTheMessage ? "told during the message" : "told while idle");
    logger->SetHook([&sender, duringTheMessage](const std::string& line) {
      if (duringTheMessage && line.find("info: Sending through the following server") == 0) {
        EXPECT_TRUE(sender.IsBusy());
        sender.Disconnect();
      }
    });
    Outcome outcome;
    ASSERT_TRUE(sender.SendInSeparateThread(&configuration, "a@example.com", "x@example.test", file, &outcome));
    ASSERT_TRUE(outcome.Get()) << GetLastErrorText();
    if (!duringTheMessage) {
      // The listener hears the outcome before the sender counts as idle again.
      while (sender.IsBusy()) std::this_thread::sleep_for(1ms);
      EXPECT_EQ(WaitForConnectionsTo(relay.Port(), 1), 1u);
      sender.Disconnect();
    }
    EXPECT_EQ(WaitForConnectionsTo(relay.Port(), 0), 0u);
    logger->SetHook(nullptr);
  }
  EXPECT_EQ(WaitForDumps(relay, 2), 2u);
  CMessageLogger::SetInstance(new CMessageLogger);
}

}  // namespace
