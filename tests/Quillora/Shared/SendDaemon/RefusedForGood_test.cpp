// Which failures of the relay sender end a message's tries: a server on loopback that answers
// each command by the address it names refuses with permanent (5xx) and temporary (4xx)
// replies at every point of a transaction. Only a 5xx reply to the message's own commands,
// or one for every recipient, refuses it for good; a 530, which asks for a log-in first,
// and any 4xx leave it to be tried again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "MailPeers.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

namespace fs = std::filesystem;

// Senders "login..." get 530 and "bad..." 553; recipients "perm..." 550 and "temp..." 451;
// a message to "big..." gets 552 for its ".", one to "slow..." 451; everything else 250.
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
                send("553 5.1.8 Sender address rejected")
            else:
                send("250 ok")
        elif command == "RCPT":
            if address.startswith("perm"):
                send("550 5.1.1 No such user")
            elif address.startswith("temp"):
                send("451 4.3.0 Try again later")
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

  const struct {
    const char* what;
    const char* sender;
    const char* recipients;
    bool sent;
    bool forGood;
  } cases[] = {
      {"taken", "a@example.com", "ok@example.org", true, false},
      {"every recipient refused for good", "a@example.com", "perm1@example.org, perm2@example.org", false, true},
      {"one recipient refused for now", "a@example.com", "perm1@example.org, temp1@example.org", false, false},
      {"the sender refused for good", "bad@example.com", "ok@example.org", false, true},
      {"a log-in asked for first", "login@example.com", "ok@example.org", false, false},
      {"the message refused for good", "a@example.com", "big@example.org", false, true},
      {"the message refused for now", "a@example.com", "slow@example.org", false, false},
      {"taken after the refusals", "a@example.com", "ok@example.org", true, false},
  };
  SendDaemon::SmtpMessageSender2 sender(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sender.Send(&configuration, c.sender, c.recipients, file.string()), c.sent) << GetLastErrorText();
    EXPECT_EQ(sender.WasRefusedForGood(), c.forGood) << GetLastErrorText();
  }
  server.Stop();
}

}  // namespace
