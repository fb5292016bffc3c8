// The mail-exchange lookup against dnsmasq on loopback: exchangers in order of preference,
// NODATA as "no exchangers", NXDOMAIN and a null MX as failures, a truncated answer asked
// again over TCP, a server that does not answer, the cache, and addresses without a domain;
// and against a scripted server: malformed answers and the cache's expiry by TTL.
#include "Quillora/Shared/SendDaemon/MxRecordEnumerator.h"

#include <gtest/gtest.h>

#include "MailPeers.h"
#include "ScriptedPeers.h"
#include "Quillora/Shared/SendDaemon/DnsClient.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "tests/FinishesWithin.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace std::chrono_literals;
using mail_peers::Process;
using Hosts = std::vector<std::string>;

// dnsmasq answering only from its command line.
class Dnsmasq {
 public:
  // dnsmasq listens on the port for UDP and TCP. A port free for UDP may be held for TCP,
  // or taken by another test before dnsmasq binds it; dnsmasq then exits at once, and
  // another port is tried.
  Dnsmasq() {
    for (int attempt = 0; attempt < 5 && !m_ready; ++attempt) {
      m_process.Stop();
      m_port = mail_peers::FreePort(SOCK_DGRAM);
      m_process.Start(Arguments(m_port));
      m_ready = mail_peers::WaitForPort(m_process, m_port);
    }
  }
  bool Ready() const { return m_ready; }
  unsigned Port() const { return m_port; }

 private:
  static std::vector<std::string> Arguments(unsigned port) {
    std::vector<std::string> argv{"/usr/sbin/dnsmasq",  "--keep-in-foreground", "--no-resolv", "--no-hosts",
                                  "--bind-interfaces", "--listen-address=127.0.0.1", "--pid-file=",
                                  "--port=" + std::to_string(port), "--local-ttl=600",
                                  "--mx-host=two.test,mx2.two.test,20", "--mx-host=two.test,mx1.two.test,10",
                                  "--host-record=mx1.two.test,127.0.0.1", "--local=/test/", "--host-record=nodata.test,127.0.0.2",
                                  "--address=/nx.test/", "--dns-rr=null.test,15,000000"};
    // Enough exchangers with long names that the answer cannot fit 512 octets of UDP.
    for (int i = 0; i < 30; ++i)
      argv.push_back("--mx-host=big.test,exchanger-with-a-rather-long-name-" + std::to_string(i) + ".big.test," +
                     std::to_string(i + 1));
    return argv;
  }

  unsigned m_port = 0;
  Process m_process;
  bool m_ready = false;
};

TEST(MxRecordEnumeratorTest, AnswersOfTheServerBecomeExchangerListsOrFailures) {
  Dnsmasq dns;
  ASSERT_TRUE(dns.Ready());
  CMxRecordEnumerator enumerator;
  struct Case {
    std::string address;
    bool found;
    Hosts hosts;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Ann <ann@two.test>", true, {"mx1.two.test", "mx2.two.test", "two.test"}, ""},
      {"bob@NODATA.test", true, {"NODATA.test"}, ""},
      {"carl@nx.test", false, {}, "Error while connecting to DNS server: The domain nx.test does not exist"},
      {"dora@null.test", false, {}, "Error while connecting to DNS server: The domain null.test accepts no mail (null MX)"},
      {"no-at-sign", false, {}, "Invalid email address: no-at-sign"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.address);
    Hosts hosts;
    EXPECT_EQ(enumerator.Enumerate(test.address, "127.0.0.1", dns.Port(), 5, 1, true, hosts), test.found)
        << GetLastErrorText();
    if (test.found)
      EXPECT_EQ(hosts, test.hosts);
    else
      EXPECT_EQ(GetLastErrorText(), test.error);
  }
  // A truncated UDP answer is asked again over TCP and arrives whole.
  Hosts big;
  ASSERT_TRUE(enumerator.Enumerate("x@big.test", "127.0.0.1", dns.Port(), 5, 1, false, big)) << GetLastErrorText();
  ASSERT_EQ(big.size(), 30u);
  EXPECT_EQ(big.front(), "exchanger-with-a-rather-long-name-0.big.test");
  EXPECT_EQ(big.back(), "exchanger-with-a-rather-long-name-29.big.test");

  CDnsClient client;
  ASSERT_TRUE(CDnsClient::PrepareDns("127.0.0.1", dns.Port(), 5, 1, client));
  Hosts addresses;
  ASSERT_TRUE(client.ResolveAddresses("mx1.two.test", addresses)) << GetLastErrorText();
  EXPECT_EQ(addresses, Hosts{"127.0.0.1"});
}

TEST(MxRecordEnumeratorTest, AnswersAreCachedByDomainWithoutCaseAndFailuresAreNot) {
  CMxRecordEnumerator enumerator;
  Hosts hosts;
  {
    Dnsmasq dns;
    ASSERT_TRUE(dns.Ready());
    ASSERT_TRUE(enumerator.Enumerate("ann@Two.Test", "127.0.0.1", dns.Port(), 5, 1, false, hosts));
  }
  // The server is gone: the same domain in another case and form comes from the cache.
  ASSERT_TRUE(enumerator.Enumerate("Bob <bob@two.TEST>", "127.0.0.1", mail_peers::FreePort(SOCK_DGRAM), 1, 0, true,
                                   hosts));
  EXPECT_EQ(hosts, (Hosts{"mx1.two.test", "mx2.two.test", "two.TEST"}));
  // A server that does not answer fails, and the failure is not cached.
  EXPECT_FALSE(enumerator.Enumerate("eve@quiet.test", "127.0.0.1", mail_peers::FreePort(SOCK_DGRAM), 1, 0, true, hosts));
  EXPECT_EQ(GetLastErrorText(), "Error while connecting to DNS server: The DNS server 127.0.0.1 did not answer");
  EXPECT_FALSE(GetMxCache().Lookup("quiet.test", hosts));
}

// A compression loop or a pointer past the end: the answer can never be read, so the
// look-up fails at once with that reason instead of waiting out the time-out.
TEST(MxRecordEnumeratorTest, AMalformedAnswerFailsAtOnceAndSaysSo) {
  scripted_peers::ScriptedDns dns;
  ASSERT_TRUE(dns.WaitReady()) << dns.Output();
  for (const std::string domain : {"loop.test", "pastend.test"}) {
    SCOPED_TRACE(domain);
    ExpectFinishesWithin(120, [&] {
      CMxRecordEnumerator enumerator;
      Hosts hosts;
      EXPECT_FALSE(enumerator.Enumerate("x@" + domain, "127.0.0.1", dns.Port(), 600, 1, true, hosts));
      EXPECT_EQ(GetLastErrorText(),
                "Error while connecting to DNS server: The DNS server 127.0.0.1 sent a malformed answer");
    });
    EXPECT_EQ(dns.Count(domain + " 15"), 1u) << dns.Events();
  }
}

TEST(MxRecordEnumeratorTest, CachedExchangersExpireWithTheirTtl) {
  scripted_peers::ScriptedDns dns;
  ASSERT_TRUE(dns.WaitReady()) << dns.Output();
  CMxRecordEnumerator enumerator;
  Hosts hosts;
  // The server names a new exchanger at each query: a repeated name is the cache's.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(enumerator.Enumerate("a@long.test", "127.0.0.1", dns.Port(), 5, 1, false, hosts)) << GetLastErrorText();
    EXPECT_EQ(hosts, Hosts{"mx1.long.test"});
  }
  EXPECT_EQ(dns.Count("long.test 15"), 1u) << dns.Events();
  ASSERT_TRUE(enumerator.Enumerate("a@short.test", "127.0.0.1", dns.Port(), 5, 1, false, hosts)) << GetLastErrorText();
  EXPECT_EQ(hosts, Hosts{"mx1.short.test"});
  // A TTL of one second: the server is asked again once it has passed.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (hosts == Hosts{"mx1.short.test"} && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(enumerator.Enumerate("a@short.test", "127.0.0.1", dns.Port(), 5, 1, false, hosts));
  }
  EXPECT_EQ(hosts, Hosts{"mx2.short.test"});
}

TEST(MxRecordEnumeratorTest, InDebugModeQueriesAndAnswersAreTracedInTheDataFolder) {
  Dnsmasq dns;
  ASSERT_TRUE(dns.Ready());
  const std::string trace = JoinPath(GetAppDataFolder(), "DnsTrace.txt");
  std::filesystem::remove(trace);
  for (const int debugMode : {0, 1}) {
    SCOPED_TRACE("DebugMode " + std::to_string(debugMode));
    WriteIntSetting(debugMode, "Execution", "DebugMode");
    for (const char* domain : {"two.test", "big.test"}) {
      CDnsClient client;
      ASSERT_TRUE(CDnsClient::PrepareDns("127.0.0.1", dns.Port(), 5, 1, client));
      Hosts hosts;
      ASSERT_TRUE(CDnsClient::EnumMailExchanges(domain, client, hosts)) << GetLastErrorText();
    }
    EXPECT_EQ(std::filesystem::exists(trace), debugMode != 0);
  }
  WriteIntSetting(0, "Execution", "DebugMode");
  const std::string text = mail_peers::ReadFile(trace);
  const std::string server = "to 127.0.0.1:" + std::to_string(dns.Port());
  for (const std::string& line : std::vector<std::string>{"C: MX two.test (id ", server + " over UDP\nS: id ", ", rcode 0, MX ", ", MX 10 mx1.two.test", ", MX 20 mx2.two.test",
        "C: MX big.test (id ", ", truncated", server + " over TCP\nS: id ",
        ", MX 1 exchanger-with-a-rather-long-name-0.big.test\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

}  // namespace
