// Which failures of the relay sender end a message's tries: a server on loopback that answers
// each command by the address it names refuses with permanent (5xx) and temporary (4xx)
// replies at every point of a transaction. Only a 5xx reply to the message's own commands,
// or one for every recipient over a connection that has taken a message, refuses it for
// good; every recipient refused over a fresh connection waits for the judgement of what
// the connection does next; a 530, which asks for a log-in first, a 5xx to MAIL FROM,
// which refuses the account's sender address, and a relay denied speak of the account;
// any 4xx leaves it to be tried again. A recipient refused for now beside one taken is
// left for the next try.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MailPeers.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

namespace fs = std::filesystem;

// Senders "login..." get 530 and "bad..." 553; recipients "perm..." 550, "temp..." 451,
// "relay..." 554 relay access denied and "grey..." 450; a message to "big..." gets 552 for
// its ".", one to "slow..." 451; everything else 250.
const char* const kServer = R"PY(
import socket, sys, threading
port = int(sys.argv[1])

def serve(conn):
    lines = conn.makefile("rb")
    def send(text):
        conn.sendall(text.encode() + b"\r\n")
    send("220 ready")
    recipients = []
    for raw in lines:
        line = raw.decode().rstrip("\r\n")
        command = line[:4].upper()
        address = line.split(":", 1)[1].strip("<> ") if ":" in line else ""
        if command in ("EHLO", "HELO"):
            send("250 hello")
        elif command == "MAIL":
            recipients = []
            if address.startswith("login"):
                send("530 5.7.0 Authentication required")
            elif address.startswith("bad"):
                send("553 5.1.8 <%s>: Domain not found" % address)
            else:
                send("250 ok")
        elif command == "RCPT":
            if address.startswith("perm"):
                send("550 5.1.1 No such user")
            elif address.startswith("temp"):
                send("451 4.3.0 Try again later")
            elif address.startswith("relay"):
                send("554 5.7.1 <%s>: Relay access denied" % address)
            elif address.startswith("grey"):
                send("450 4.2.0 <%s>: Recipient address rejected: Greylisted" % address)
            else:
                recipients.append(address)
                send("250 ok")
        elif command == "DATA":
            send("354 go on")
            for data in lines:
                if data.rstrip(b"\r\n") == b".":
                    break
            if any(r.startswith("big") for r in recipients):
                send("552 5.3.4 Message too big")
            elif any(r.startswith("slow") for r in recipients):
                send("451 4.3.0 Try again later")
            else:
                send("250 taken")
        elif command == "RSET":
            send("250 ok")
        elif command == "QUIT":
            send("221 bye")
            break
        else:
            send("500 unknown")
    conn.close()

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(5)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

class RefusedForGoodTest : public test_home::FolderPerTest {};

TEST_F(RefusedForGoodTest, OnlyAPermanentRefusalOfTheMessageEndsItsTries) {
  const fs::path script = base_ / "server.py";
  std::ofstream(script) << kServer;
  const unsigned port = mail_peers::FreePort();
  mail_peers::Process server;
  server.Start({"/usr/bin/python3", script.string(), std::to_string(port)}, (base_ / "server.log").string());
  ASSERT_TRUE(mail_peers::WaitForPort(server, port)) << mail_peers::ReadFile(base_ / "server.log");

  SendDaemon::CConfiguration configuration((base_ / "account.cfg").string());
  ASSERT_TRUE(configuration.Set("HostName", "127.0.0.1"));
  ASSERT_TRUE(configuration.Set("Port", std::to_string(port)));
  ASSERT_TRUE(configuration.Set("Timeout", "20"));
  const fs::path file = base_ / "message.eml";
  senddaemon_test::WriteAll(file, senddaemon_test::MessageText("message"));

  using Verdict = SendDaemon::SendOutcome::Verdict;
  const struct {
    const char* what;
    const char* sender;
    const char* recipients;
    Verdict verdict;
    const char* accountRefusal;  // the start of the reply named, "" for none
    std::vector<std::string> left;
  } cases[] = {
      {"every recipient refused on a fresh connection", "a@example.com", "perm1@example.org", Verdict::RecipientsRefused,
       "", {}},
      {"taken", "a@example.com", "ok@example.org", Verdict::Sent, "", {}},
      {"every recipient refused for good", "a@example.com", "perm1@example.org, perm2@example.org", Verdict::Refused,
       "", {}},
      {"one recipient refused for now", "a@example.com", "perm1@example.org, temp1@example.org", Verdict::Failed, "", {}},
      {"the sender refused", "bad@example.com", "ok@example.org", Verdict::Failed, "553 5.1.8", {}},
      {"a log-in asked for first", "login@example.com", "ok@example.org", Verdict::Failed, "530 5.7.0", {}},
      {"relaying denied", "a@example.com", "relay1@example.org, relay2@example.org", Verdict::Failed, "554 5.7.1", {}},
      {"the message refused for good", "a@example.com", "big@example.org", Verdict::Refused, "", {}},
      {"the message refused for now", "a@example.com", "slow@example.org", Verdict::Failed, "", {}},
      {"greylisted and refused beside a taken one", "a@example.com",
       "ok@example.org, grey1@example.org, perm1@example.org, relay1@example.org", Verdict::Sent, "554 5.7.1",
       {"grey1@example.org", "relay1@example.org"}},
      {"taken after the refusals", "a@example.com", "ok@example.org", Verdict::Sent, "", {}},
  };
  SendDaemon::SmtpMessageSender2 sender(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool sent = sender.Send(&configuration, c.sender, c.recipients, file.string());
    EXPECT_EQ(sent, c.verdict == Verdict::Sent) << GetLastErrorText();
    const SendDaemon::SendOutcome outcome = sender.GetLastOutcome(sent);
    EXPECT_EQ(outcome.verdict, c.verdict) << GetLastErrorText();
    EXPECT_EQ(sender.WasRefusedForGood(), c.verdict == Verdict::Refused);
    EXPECT_EQ(outcome.accountRefusal.substr(0, std::string(c.accountRefusal).size()), c.accountRefusal);
    EXPECT_EQ(outcome.accountRefusal.empty(), std::string(c.accountRefusal).empty()) << outcome.accountRefusal;
    EXPECT_EQ(outcome.recipientsLeft, c.left);
    EXPECT_NE(outcome.session, 0u);
  }
  server.Stop();
}

}  // namespace
