// Small scripted servers that misbehave on purpose, for the tests of the SMTP and DNS
// clients against broken and hostile peers. Each is a python3 script written into a
// private folder, started on a free loopback port (or the address given), waited for by
// polling its TCP port and stopped by its process id (mail_peers::Process). Each notes
// what it saw, one line per event, in a log the test reads.
//
// The SMTP server speaks plain SMTP, without pipelining but in one mode, and misbehaves
// by mode:
//   normal    takes every message ("accepted" in the log)
//   pipelining  announces PIPELINING and holds its replies to MAIL and RCPT until DATA
//             comes, so a client that waits for each reply waits in vain; refuses a
//             sender or recipient whose address starts with "refused" (the recipients of
//             a refused sender get 503), answers DATA with 354 whenever the sender was
//             taken, even with no recipient, and such a transaction's "." with 554 (its
//             log: "empty" when no data line came before it)
//   dot221    answers the final "." with 221 and closes
//   early     sends 354 and 250 together for DATA, then answers "." with 554
//   slowehlo  answers EHLO with continuation lines at one octet a second, forever
//   endless   answers EHLO with endless continuation lines of 8000 octets
//   longline  answers the first MAIL it gets with a line over 8192 octets followed by a
//             250; later ones get a plain 250
//   strayenvelope  answers the first MAIL it gets with 250 and, a moment later, a second
//             250 that answers nothing; later ones get one 250
//   strayafter  on its first connection, once HELO or EHLO (which announces PIPELINING)
//             is answered, waits until the test releases it (Release) and then sends a
//             250 that answers nothing ("stray sent" in the log)
//   dripehlo  answers EHLO with 12 continuation lines 0.4 seconds apart, then a last line
//   dotextra  answers the final "." with 250 and, in the same write, a second 250
//   silent    accepts connections and never says a word
//   slowdot   answers the final "." after 3 seconds with 451
//   policy    a relay's refusals, as postfix words them: a sender whose address starts
//             with "refused" gets 553 to MAIL FROM, a recipient "refused..." 550 (no such
//             user), a recipient "grey..." 450 (greylisted) the first time it is asked
//             for, every other one 250; each recipient of a message taken is noted,
//             "delivered <address> <subject>"
//   policy-denyfirst  the same, but in its first session (the first connection that
//             greets it) every RCPT gets postfix's "554 5.7.1 <address>: Relay access
//             denied"
//   policy-refusefirst  the same, but in its first session every RCPT gets 550 (no such
//             user)
//   policy-senderfirst  the same, but in its first session every MAIL FROM gets 553
//   unavailable  greets every connection with 421 (service not available) and closes it
//
// The DNS server answers over UDP and TCP by the first label of the name asked:
//   loop      an MX record whose exchange name is a compression pointer to itself
//   pastend   an MX record whose exchange name points past the end of the message
//   many      500 MX records, mx0 .. mx499 under the domain asked
//   short     one MX record "mx<n>" with a TTL of 1 second, n counting the queries
//   long      the same with a TTL of 3600 seconds
//   anything else: NXDOMAIN; every A query gets 127.0.0.1
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MailPeers.h"

namespace scripted_peers {

namespace fs = std::filesystem;

inline const char* const kSmtpScript = R"PY(
import os, socket, sys, threading, time
mode, host, port, log = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
lock = threading.Lock()
count = [0]
misbehaved = []
greylisted = set()
policy = mode.startswith("policy")
# Connections that greeted (a probe of the port does not)
greeted = [0]

def note(text):
    with lock, open(log, "a") as out:
        out.write(text + "\n")

def serve(conn):
    with lock:
        count[0] += 1
        number = count[0]
    note("connect %d" % number)
    lines = conn.makefile("rb")
    pending = []
    sender_taken, recipients = False, 0
    taken = []
    session = [0]

    def send(reply):
        # Replies held for the group go out ahead of the first one that is not held.
        conn.sendall(b"".join(pending) + reply)
        pending.clear()

    def hold(reply):
        if mode == "pipelining":
            pending.append(reply)
        else:
            send(reply)
    try:
        if mode == "silent":
            lines.read()
            return
        if mode == "unavailable":
            send(b"421 4.3.2 Service not available, closing transmission channel\r\n")
            return
        send(b"220 scripted ready\r\n")
        for raw in lines:
            line = raw.rstrip(b"\r\n")
            verb = line[:4].upper()
            note("C: " + line[:60].decode("latin-1"))
            if verb in (b"EHLO", b"HELO"):
                if not session[0]:
                    with lock:
                        greeted[0] += 1
                        session[0] = greeted[0]
                if verb == b"EHLO" and mode == "slowehlo":
                    while True:
                        for octet in b"250-dribbled\r\n":
                            send(bytes([octet]))
                            time.sleep(1)
                if verb == b"EHLO" and mode == "endless":
                    chunk = (b"250-" + b"x" * 7996 + b"\r\n") * 8
                    while True:
                        send(chunk)
                if verb == b"EHLO" and mode == "dripehlo":
                    for i in range(12):
                        send(b"250-drip %d\r\n" % i)
                        time.sleep(0.4)
                    send(b"250 dripped\r\n")
                    continue
                pipelined = mode == "pipelining" or (mode == "strayafter" and verb == b"EHLO")
                send(b"250-scripted\r\n250 PIPELINING\r\n" if pipelined else b"250 scripted\r\n")
                if mode == "strayafter" and not misbehaved:
                    misbehaved.append(number)
                    while not os.path.exists(log + ".go"):
                        time.sleep(0.01)
                    send(b"250 2.0.0 stray\r\n")
                    note("stray sent")
            elif verb == b"MAIL" and policy:
                taken = []
                address = line.split(b":", 1)[1].strip(b"<> ")
                if address.startswith(b"refused") or (session[0] == 1 and mode == "policy-senderfirst"):
                    send(b"553 5.1.8 <%s>: Domain not found\r\n" % address)
                else:
                    send(b"250 ok\r\n")
            elif verb == b"RCPT" and policy:
                address = line.split(b":", 1)[1].split(b">")[0].strip(b"< ")
                with lock:
                    grey = address.startswith(b"grey") and address not in greylisted
                    greylisted.add(address)
                if session[0] == 1 and mode == "policy-denyfirst":
                    send(b"554 5.7.1 <%s>: Relay access denied\r\n" % address)
                elif address.startswith(b"refused") or (session[0] == 1 and mode == "policy-refusefirst"):
                    send(b"550 5.1.1 <%s>: Recipient address rejected: User unknown in local recipient table\r\n"
                         % address)
                elif grey:
                    send(b"450 4.2.0 <%s>: Recipient address rejected: Greylisted\r\n" % address)
                else:
                    taken.append(address.decode())
                    send(b"250 ok\r\n")
            elif verb == b"MAIL" and mode == "pipelining":
                sender_taken, recipients = b"<refused" not in line, 0
                hold(b"250 ok\r\n" if sender_taken else b"550 5.1.8 sender refused\r\n")
            elif verb == b"RCPT" and mode == "pipelining":
                if not sender_taken:
                    hold(b"503 5.5.1 no sender\r\n")
                elif b"<refused" in line:
                    hold(b"550 5.1.1 recipient refused\r\n")
                else:
                    recipients += 1
                    hold(b"250 ok\r\n")
            elif verb == b"DATA" and mode == "pipelining" and not sender_taken:
                send(b"503 5.5.1 no sender\r\n")
            elif verb == b"MAIL":
                if mode == "longline" and not misbehaved:
                    misbehaved.append(number)
                    send(b"250-" + b"x" * 10000 + b"\r\n250 ok\r\n")
                elif mode == "strayenvelope" and not misbehaved:
                    misbehaved.append(number)
                    send(b"250 ok\r\n")
                    time.sleep(0.2)
                    send(b"250 2.1.0 stray\r\n")
                else:
                    send(b"250 ok\r\n")
            elif verb == b"RCPT" or verb == b"RSET":
                send(b"250 ok\r\n")
            elif verb == b"DATA":
                send(b"354 go ahead\r\n250 2.0.0 taken early\r\n" if mode == "early" else b"354 go ahead\r\n")
                ended, data_lines, subject = False, 0, ""
                for data in lines:
                    if data.rstrip(b"\r\n") == b".":
                        ended = True
                        break
                    data_lines += 1
                    note("C: " + data.rstrip(b"\r\n")[:60].decode("latin-1"))
                    if data.startswith(b"Subject: ") and not subject:
                        subject = data[9:].rstrip(b"\r\n").decode("latin-1")
                # A client that goes away during the data has sent no message.
                if not ended:
                    return
                if mode == "dot221":
                    send(b"221 2.0.0 closing\r\n")
                    return
                if mode == "pipelining" and recipients == 0:
                    note("empty" if data_lines == 0 else "data without recipients")
                    send(b"554 5.5.1 no valid recipients\r\n")
                    continue
                if mode == "early":
                    send(b"554 5.0.0 refused\r\n")
                elif mode == "dotextra":
                    note("accepted")
                    send(b"250 2.0.0 queued\r\n250 2.0.0 queued again\r\n")
                elif mode == "slowdot":
                    time.sleep(3)
                    send(b"451 4.3.0 try later\r\n")
                else:
                    note("accepted")
                    for address in taken:
                        note("delivered %s %s" % (address, subject))
                    send(b"250 2.0.0 queued\r\n")
            elif verb == b"QUIT":
                send(b"221 bye\r\n")
                return
            else:
                send(b"500 unknown\r\n")
    except OSError:
        pass
    finally:
        note("closed %d" % number)
        conn.close()

server = socket.create_server((host, port), backlog=64)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

inline const char* const kDnsScript = R"PY(
import socket, struct, sys, threading
port, log = int(sys.argv[1]), sys.argv[2]
lock = threading.Lock()
asked = {}

def answer(query):
    qid = struct.unpack(">H", query[:2])[0]
    at, labels = 12, []
    while query[at]:
        labels.append(query[at + 1:at + 1 + query[at]].decode().lower())
        at += 1 + query[at]
    qtype = struct.unpack(">H", query[at + 1:at + 3])[0]
    question = query[12:at + 5]
    name = ".".join(labels)
    with lock:
        asked[name] = asked.get(name, 0) + 1
        number = asked[name]
        with open(log, "a") as out:
            out.write("%s %d\n" % (name, qtype))
    def head(count, rcode=0):
        return struct.pack(">HHHHHH", qid, 0x8180 | rcode, 1, count, 0, 0) + question
    def record(rtype, ttl, data):
        return b"\xc0\x0c" + struct.pack(">HHIH", rtype, 1, ttl, len(data)) + data
    def exchange(preference, label, ttl=60):
        return record(15, ttl, struct.pack(">HB", preference, len(label)) + label + b"\xc0\x0c")
    if qtype == 1:
        return head(1) + record(1, 60, bytes([127, 0, 0, 1]))
    first = labels[0]
    if first == "loop":
        own = 12 + len(question) + 12 + 2
        return head(1) + record(15, 60, struct.pack(">HH", 10, 0xC000 | own))
    if first == "pastend":
        return head(1) + record(15, 60, struct.pack(">HH", 10, 0xFFFF))
    if first == "many":
        return head(500) + b"".join(exchange(i, b"mx%d" % i) for i in range(500))
    if first in ("short", "long"):
        return head(1) + exchange(10, b"mx%d" % number, 1 if first == "short" else 3600)
    return head(0, 3)

def serve_udp(sock):
    while True:
        query, peer = sock.recvfrom(65535)
        sock.sendto(answer(query), peer)

def serve_tcp(conn):
    with conn:
        stream = conn.makefile("rb")
        while True:
            size = stream.read(2)
            if len(size) < 2:
                return
            reply = answer(stream.read(struct.unpack(">H", size)[0]))
            conn.sendall(struct.pack(">H", len(reply)) + reply)

udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", port))
threading.Thread(target=serve_udp, args=(udp,), daemon=True).start()
tcp = socket.create_server(("127.0.0.1", port))
# Both sockets are ours: a stream server of another test on the same port number would
# answer a probe of the port just as well.
open(log + ".ready", "w").close()
while True:
    conn, _ = tcp.accept()
    threading.Thread(target=serve_tcp, args=(conn,), daemon=True).start()
)PY";

// One scripted server process with its folder and log.
class ScriptedServer {
 public:
  // port 0: a free port of the socket type, chosen again when the server ends before it
  // answers there (another process can take the port between its choice and the bind, and
  // a port free for datagrams may be held for streams).
  // announcesReady: the script writes LOG.ready once all its sockets are bound.
  ScriptedServer(const std::string& name, const char* script, std::vector<std::string> arguments, unsigned port,
                 int freePortType = SOCK_STREAM, bool announcesReady = false)
      : m_folder(mail_peers::MakeFolder(name)),
        m_arguments(std::move(arguments)),
        m_freePortType(port == 0 ? freePortType : 0),
        m_announcesReady(announcesReady),
        m_port(port != 0 ? port : mail_peers::FreePort(freePortType)) {
    std::ofstream(m_folder / "server.py") << script;
    Start();
  }
  ~ScriptedServer() {
    m_process.Stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  bool WaitReady(const std::string& host = "127.0.0.1") {
    for (int attempt = 0;; ++attempt) {
      if (mail_peers::WaitForPort(m_process, m_port, host) && Announced()) return true;
      if (m_freePortType == 0 || attempt == 2) return false;
      m_process.Stop();
      m_port = mail_peers::FreePort(m_freePortType);
      Start();
    }
  }
  unsigned Port() const { return m_port; }
  // Lets a server that waits for the test go on.
  void Release() const { std::ofstream(m_folder / "events.log.go").put('\n'); }
  // The events noted so far, and the server's own output (tracebacks) after them.
  std::string Events() const { return mail_peers::ReadFile(m_folder / "events.log"); }
  std::string Output() const { return mail_peers::ReadFile(m_folder / "server.log"); }
  size_t Count(const std::string& line) const {
    const std::string events = Events();
    size_t count = 0;
    for (size_t at = events.find(line); at != std::string::npos; at = events.find(line, at + 1))
      if (at == 0 || events[at - 1] == '\n') ++count;
    return count;
  }

 private:
  // For a server that says when it is ready (a file beside its log): that it did, before
  // it ended.
  bool Announced() const {
    if (!m_announcesReady) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(m_folder / "events.log.ready")) return true;
      if (!m_process.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Start() {
    std::error_code ignored;
    fs::remove(m_folder / "events.log.ready", ignored);  // an earlier attempt's
    std::vector<std::string> argv{"/usr/bin/python3", (m_folder / "server.py").string()};
    for (const auto& argument : m_arguments)
      argv.push_back(argument == "LOG"    ? (m_folder / "events.log").string()
                     : argument == "PORT" ? std::to_string(m_port)
                                          : argument);
    m_process.Start(argv, (m_folder / "server.log").string());
  }

  fs::path m_folder;
  std::vector<std::string> m_arguments;
  int m_freePortType;  // 0: the port was given and is kept
  bool m_announcesReady;
  unsigned m_port;
  mail_peers::Process m_process;
};

// The SMTP server in a mode, on host:port (port 0: a free one).
class ScriptedSmtp : public ScriptedServer {
 public:
  explicit ScriptedSmtp(const std::string& mode, const std::string& host = "127.0.0.1", unsigned port = 0)
      : ScriptedServer("smtp-" + mode, kSmtpScript, {mode, host, "PORT", "LOG"}, port) {}
};

class ScriptedDns : public ScriptedServer {
 public:
  ScriptedDns() : ScriptedServer("dns", kDnsScript, {"PORT", "LOG"}, 0, SOCK_DGRAM, true) {}
};

}  // namespace scripted_peers
