// The SMTP client and the relay sender against scripted servers on loopback that break
// the protocol on purpose: a final "." answered with something other than 250 or with a
// reply too many, a reply sent before its command or between a reply and the next
// command, replies that drip, never end or grow without bound, and a line too long whose
// rest stays on the connection.
#include "Quillora/Shared/SendDaemon/SmtpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "ScriptedPeers.h"
#include "SendDaemonTestSupport.h"
#include "tests/FinishesWithin.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace std::chrono_literals;
using scripted_peers::ScriptedSmtp;
namespace fs = std::filesystem;

// The peak resident size of this process in KiB since the last ResetPeakMemory.
long PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

class SmtpClientTest : public test_home::FolderPerTest {
 protected:
  CConfiguration MakeConfiguration(unsigned port, unsigned timeout = 20) {
    CConfiguration configuration((base_ / "account.cfg").string());
    EXPECT_TRUE(configuration.Set("HostName", "127.0.0.1"));
    EXPECT_TRUE(configuration.Set("Port", std::to_string(port)));
    EXPECT_TRUE(configuration.Set("Timeout", std::to_string(timeout)));
    return configuration;
  }
  std::string WriteMessage() {
    const fs::path file = base_ / "message.eml";
    senddaemon_test::WriteAll(file, senddaemon_test::MessageText("scripted"));
    return file.string();
  }
};

// Only 250 to the final "." counts: a 221 that closes, or a 554 after a 250 that came
// early with the 354, leave the message unsent. The connection is not kept after either.
TEST_F(SmtpClientTest, OnlyA250AnsweringTheFinalDotSendsTheMessage) {
  struct Case {
    std::string mode;
    bool sent;
    std::string error;  // a part of the sender's error text
  };
  const std::vector<Case> cases = {
      {"normal", true, ""},
      {"dot221", false, "The server sent a malformed reply -> 221 2.0.0 closing"},
      {"early", false, "The server sent a malformed reply -> 354 go ahead"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mode);
    ScriptedSmtp server(test.mode);
    ASSERT_TRUE(server.WaitReady()) << server.Output();
    CConfiguration configuration = MakeConfiguration(server.Port());
    SmtpMessageSender2 sender(false);
    EXPECT_EQ(sender.Send(&configuration, "a@example.com", "b@example.com", WriteMessage()), test.sent)
        << GetLastErrorText();
    if (!test.sent) {
      EXPECT_NE(GetLastErrorText().find(test.error), std::string::npos) << GetLastErrorText();
    }
    EXPECT_EQ(server.Count("accepted"), test.sent ? 1u : 0u) << server.Events();
    // The early 250 is never followed by the message itself.
    if (test.mode == "early") {
      EXPECT_EQ(server.Count("C: Subject: scripted"), 0u) << server.Events();
    }
  }
}

// A 250 to the final "." took the message, whatever follows it: a reply too many after it
// closes the connection, but the message counts as sent and never goes out twice.
TEST_F(SmtpClientTest, AReplyTooManyAfterTheFinal250ClosesTheConnectionButTheMessageIsSent) {
  ScriptedSmtp server("dotextra");
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  const std::string file = WriteMessage();
  CConfiguration configuration = MakeConfiguration(server.Port());
  SmtpMessageSender2 sender(false);
  for (size_t sent = 1; sent <= 2; ++sent) {
    SCOPED_TRACE(sent);
    ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
    EXPECT_EQ(server.Count("accepted"), sent) << server.Events();
    // Each message on a connection of its own, after the one that found the port open.
    EXPECT_EQ(server.Count("connect"), sent + 1) << server.Events();
  }
}

// Octets that arrive after a complete reply, before the client's next command, answer
// nothing it sent: the command never goes out and the connection is given up, before a
// single command and before the envelope sent as one group alike.
TEST_F(SmtpClientTest, OctetsBetweenAReplyAndTheNextCommandEndTheConnectionBeforeTheCommand) {
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "envelope as one group" : "one command at a time");
    ScriptedSmtp server("strayafter");
    ASSERT_TRUE(server.WaitReady()) << server.Output();
    CSmtpClient client;
    // HELO, or EHLO with PIPELINING announced: answered alone, the stray reply comes later.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 20, grouped ? CSmtpClient::kOptionExtended : 0, 0, 0));
    server.Release();
    ASSERT_TRUE(mail_peers::WaitForOctetsAtClient(server.Port())) << server.Events();
    EXPECT_FALSE(client.SendMessageText("a@example.com", "b@example.com", senddaemon_test::MessageText("stray")));
    EXPECT_EQ(client.GetLastError(), kErrorBadReply);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(server.Count("stray sent"), 1u) << server.Events();
    EXPECT_EQ(server.Count("C: MAIL"), 0u) << server.Events();
  }
}

// Each line of this reply comes well inside the time-out; the whole reply does not.
TEST_F(SmtpClientTest, AReplyWhoseLinesEachComeInTimeStillEndsAtItsOneDeadline) {
  ScriptedSmtp server("dripehlo");  // 12 lines 0.4 s apart, nearly 5 s in all
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  CSmtpClient client;
  EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), 2, CSmtpClient::kOptionExtended, 0, 0));
  EXPECT_EQ(client.GetLastError(), kErrorTimedOut);
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SmtpClientTest, AReplyHasOneDeadlineHoweverSlowlyItsLinesComeAndAStopEndsTheWait) {
  ScriptedSmtp server("slowehlo");
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  // One octet a second never ends a line wait; a per-line deadline would wait for ever.
  ExpectFinishesWithin(120, [&] {
    CSmtpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), 2, CSmtpClient::kOptionExtended, 0, 0));
    EXPECT_EQ(client.GetLastError(), kErrorTimedOut);
    EXPECT_FALSE(client.IsConnected());
  });
  // With a long time-out, a cancel from another thread ends the wait.
  CSmtpClient client;
  auto connecting = std::async(std::launch::async, [&] {
    const bool connected = client.Connect("127.0.0.1", server.Port(), 3600, CSmtpClient::kOptionExtended, 0, 0);
    return std::make_pair(connected, client.GetLastError());
  });
  while (server.Count("C: EHLO") < 2) std::this_thread::sleep_for(10ms);
  const auto cancelled = std::chrono::steady_clock::now();
  client.Cancel();
  ASSERT_EQ(connecting.wait_for(60s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 30s);
  EXPECT_EQ(connecting.get(), std::make_pair(false, static_cast<unsigned>(kErrorCancelled)));
}

TEST_F(SmtpClientTest, EndlessContinuationLinesStopAtTheReplySizeBoundWithLittleMemory) {
  ScriptedSmtp server("endless");
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  ResetPeakMemory();
  const long before = PeakMemoryKiB();
  CSmtpClient client;
  EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), 60, CSmtpClient::kOptionExtended, 0, 0));
  EXPECT_EQ(client.GetLastError(), kErrorTooLarge);
  EXPECT_FALSE(client.IsConnected());
  // The reply bound is 64 KiB; the line count alone would have allowed 800 MB.
  EXPECT_LT(PeakMemoryKiB() - before, 32 * 1024) << "KiB before: " << before;
}

// After a line too long, the rest of it and the reply's last line are still on the
// connection: it is closed, and the next message goes out on a new one.
TEST_F(SmtpClientTest, ALineTooLongClosesTheConnectionAndTheNextMessageUsesANewOne) {
  const std::string file = WriteMessage();
  {
    ScriptedSmtp server("longline");
    ASSERT_TRUE(server.WaitReady()) << server.Output();
    CSmtpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 20, 0, 0, 0));
    EXPECT_FALSE(client.SendMessage("a@example.com", "b@example.com", file));
    EXPECT_EQ(client.GetLastError(), kErrorLineTooLong);
    EXPECT_FALSE(client.IsConnected());
  }
  ScriptedSmtp server("longline");
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  CConfiguration configuration = MakeConfiguration(server.Port());
  SmtpMessageSender2 sender(false);
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "b@example.com", file));
  EXPECT_NE(GetLastErrorText().find("The server sent a line that is too long"), std::string::npos)
      << GetLastErrorText();
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
  // The two of the sender, after the one that found the port open.
  EXPECT_EQ(server.Count("connect"), 3u) << server.Events();
  EXPECT_EQ(server.Count("accepted"), 1u) << server.Events();
}

// Between the envelope commands the client looks only at what came with each reply. A
// reply that answers nothing, arriving after the answer to MAIL, still never lets the
// message count as sent or its text go out (whether it is met with the MAIL reply or
// taken for the answer to the next command), and the connection that is out of step is not
// used again.
TEST_F(SmtpClientTest, AStrayReplyAmongTheEnvelopeCommandsFailsTheMessageAndItsConnection) {
  ScriptedSmtp server("strayenvelope");
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  const std::string file = WriteMessage();
  CConfiguration configuration = MakeConfiguration(server.Port());
  SmtpMessageSender2 sender(false);
  EXPECT_FALSE(sender.Send(&configuration, "a@example.com", "b@example.com", file));
  EXPECT_EQ(server.Count("C: Subject: scripted"), 0u) << server.Events();
  EXPECT_EQ(server.Count("accepted"), 0u) << server.Events();
  ASSERT_TRUE(sender.Send(&configuration, "a@example.com", "b@example.com", file)) << GetLastErrorText();
  // The two of the sender, after the one that found the port open.
  EXPECT_EQ(server.Count("connect"), 3u) << server.Events();
  EXPECT_EQ(server.Count("accepted"), 1u) << server.Events();
}

}  // namespace

// A server that announces PIPELINING gets each envelope as one group: this one answers
// nothing before DATA, so a client that waited for each reply would time out. Refusals
// come back in the group's order: a refused recipient among accepted ones is named and
// the message goes; when every recipient is refused, or the sender, the message fails
// with that refusal, its text never goes out (a 354 after all recipients were refused
// gets a lone "."), and the connection serves the next message.
TEST_F(SmtpClientTest, APipeliningServerGetsTheEnvelopeAsOneGroupAndRefusalsKeepTheConnection) {
  ScriptedSmtp server("pipelining");
  ASSERT_TRUE(server.WaitReady()) << server.Output();
  CSmtpClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 20, CSmtpClient::kOptionExtended, 0, 0));
  const std::string text = senddaemon_test::MessageText("grouped");
  std::string reply;

  struct Case {
    std::string sender;
    std::string recipients;
    bool sent;
    unsigned error;
    std::string reply;  // the start of the result string after a failure
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {"a@example.com", "ok@example.org", true, kErrorNone, "", {}},
      {"a@example.com", "refused1@example.org, ok@example.org", true, kErrorNone, "", {"refused1@example.org"}},
      {"a@example.com", "refused1@example.org, refused2@example.org", false, kErrorRecipientsRefused, "550 5.1.1",
       {"refused1@example.org", "refused2@example.org"}},
      {"refused@example.com", "ok@example.org", false, kErrorRefused, "550 5.1.8", {}},
      {"a@example.com", "ok@example.org", true, kErrorNone, "", {}},
  };
  size_t accepted = 0;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.sender + " -> " + test.recipients);
    EXPECT_EQ(client.SendMessageText(test.sender, test.recipients, text), test.sent);
    if (test.sent) ++accepted;
    EXPECT_EQ(server.Count("accepted"), accepted) << server.Events();
    if (!test.sent) {
      EXPECT_EQ(client.GetLastError(), test.error);
      client.GetResultString(reply);
      EXPECT_EQ(reply.rfind(test.reply, 0), 0u) << reply;
    }
    std::vector<std::string> refused;
    for (const auto& [address, answer] : client.GetRefusedRecipients()) refused.push_back(address);
    EXPECT_EQ(refused, test.refused);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.Reset());
  }
  // The two refused transactions sent no line of the message; the one whose recipients
  // were all refused ended with the lone ".".
  EXPECT_EQ(server.Count("C: Subject: grouped"), accepted) << server.Events();
  EXPECT_EQ(server.Count("empty"), 1u) << server.Events();
  EXPECT_EQ(server.Count("data without recipients"), 0u) << server.Events();
  // The one after the port probe.
  EXPECT_EQ(server.Count("connect"), 2u) << server.Events();
}
