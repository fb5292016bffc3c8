// The direct sender delivering to port 25 of mail exchangers named by dnsmasq. Port 25 and
// the exchangers' addresses (127.0.0.1 to 127.0.0.3) need a private network: the test runs
// itself again as root inside `unshare --mount --net` with only loopback up, and skips
// (saying so) where that is not possible.
#include "Quillora/Shared/SendDaemon/DirectMessageSender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "MailPeers.h"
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
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  }
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const auto& line) { return line.find(part) != std::string::npos; }));
  }
  std::mutex lock;
  std::vector<std::string> lines;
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

size_t WaitForDumps(const mail_peers::SmtpSink& sink, size_t count) {
  size_t found = 0;
  for (int i = 0; i < 250 && (found = sink.Dumps().size()) < count; ++i) std::this_thread::sleep_for(20ms);
  return found;
}

TEST(DirectSenderTest, ExchangersInOrderPerDomainWithTheFallBackRelay) {
  const char* inside = std::getenv(kInsideVariable);
  if (inside == nullptr) {
    if (::geteuid() != 0) GTEST_SKIP() << "direct delivery needs root for a private network with port 25";
    int exitCode = 0;
    if (!RunInsidePrivateNetwork(exitCode))
      GTEST_SKIP() << "unshare --mount --net is not possible here: "
                   << mail_peers::ReadFile(test_home::Root() / "inside.log");
    EXPECT_EQ(exitCode, 0) << mail_peers::ReadFile(test_home::Root() / "inside.log");
    return;
  }
  std::ofstream(inside) << "started\n";
  ASSERT_EQ(std::system("ip link set lo up"), 0);

  mail_peers::SmtpSink first({"-Q", "RCPT"}, "mx-refusing", "127.0.0.2", 25);
  mail_peers::SmtpSink second({}, "mx-accepting", "127.0.0.1", 25);
  mail_peers::SmtpSink other({}, "mx-other", "127.0.0.3", 25);
  mail_peers::SmtpSink relay({}, "relay");
  ASSERT_TRUE(first.Ready() && second.Ready() && other.Ready() && relay.Ready());
  const unsigned dnsPort = mail_peers::FreePort(SOCK_DGRAM);
  mail_peers::Process dns({"/usr/sbin/dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
                           "--bind-interfaces", "--listen-address=127.0.0.1", "--pid-file=",
                           "--port=" + std::to_string(dnsPort), "--local=/test/",
                           "--mx-host=a.test,mx1.a.test,10", "--mx-host=a.test,mx2.a.test,20",
                           "--host-record=mx1.a.test,127.0.0.2", "--host-record=mx2.a.test,127.0.0.1",
                           "--mx-host=b.test,mx.b.test,10", "--host-record=mx.b.test,127.0.0.3",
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
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "q@nx.test, r@b.test", file));
  EXPECT_NE(GetLastErrorText().find("Delivery failed for nx.test: "), std::string::npos) << GetLastErrorText();
  EXPECT_EQ(logger->Count("Unable to read MX record using the following DNS server: \"127.0.0.1\""), 1u);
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
  CMessageLogger::SetInstance(new CMessageLogger);
}

}  // namespace
