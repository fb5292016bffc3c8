#!/usr/bin/python3
"""A POP3 server on 127.0.0.1 that misbehaves on purpose, one way per mode, for the
client and download tests. It holds three messages ("reader", any password or APOP
digest), commits deletions at QUIT like a real server, and writes every connection and
command to the log file (flushed at once), so a test can wait for what it has seen.

    hostile_pop3.py PORT LOG MODE

Modes (anything else behaves well):
  huge-stat        STAT claims 2147483647 messages; the listings hold the three real ones
  huge-uidl        UIDL lists 300,000 lines
  wide-uidl        UIDL lists 5,000 lines of 8,000-character UIDs
  trickle-retr     RETR sends one line every half second, for minutes
  steady-retr      RETR sends a 150 KB message at about 50 KB/s
  long-line        TOP and RETR answer with a status line of 20,000 characters
  long-data-line   message 1 has a body line of 64 MiB
  huge-size        LIST gives message 2 a size of 300,000,000 octets
  huge-top         TOP sends a 5 MiB header block
  silent           accepts and never greets
  slow-quit        answers QUIT after 3 s
  drop-after-dele  closes the connection after answering the first DELE
  dup-uid          messages 1 and 2 have the same UID
  retr-fails       RETR 2 is refused
  drop-at-retr-2   closes the connection when RETR 2 comes
  hold-retr-2      the first RETR 2 sends the status line and the header block, notes
                   "HOLDING" and sends the rest only once the test releases the server
                   (the file LOG.go appears); a later RETR 2 is answered at once
  no-top           TOP is refused
  no-top-no-retr   TOP and RETR are refused: no header block can be had
  no-uidl          UIDL is refused
  extra-after-VERB the first answer to VERB (STAT, UIDL, DELE, ...) is followed, in the
                   same write, by a line nobody asked for ("UNASKED" in the log)
  extra-later-after-VERB  the same line, sent once the test releases the server (the
                   file LOG.go appears)
"""
import os
import socket
import socketserver
import sys
import threading
import time

PORT, LOG, MODE = int(sys.argv[1]), sys.argv[2], sys.argv[3]
log_lock = threading.Lock()
state_lock = threading.Lock()


def log(text):
    with log_lock, open(LOG, "a") as out:
        out.write(text + "\n")


def message(number):
    return ("From: sender%d@example.com\r\nTo: reader@example.com\r\nSubject: message %d\r\n"
            "Message-ID: <%d@hostile.example.com>\r\n\r\nbody of message %d\r\n" % (number, number, number, number))


messages = {n: message(n) for n in (1, 2, 3)}
listed_sizes = {n: len(text) for n, text in messages.items()}
if MODE == "huge-size":
    listed_sizes[2] = 300000000
extra_later = MODE.startswith("extra-later-after-")
extra_after = MODE.split("-after-")[1].upper() if MODE.startswith(("extra-after-", "extra-later-after-")) else None
uids = {1: "uid-one", 2: "uid-two", 3: "uid-three"}
if MODE == "dup-uid":
    uids[2] = uids[1]
deleted_for_good = set()
held_once = []


class Session(socketserver.StreamRequestHandler):
    held = None  # the answer being gathered into one write

    def send(self, text):
        if self.held is not None:
            self.held.append(text)
            return
        self.wfile.write(text.encode("latin-1"))
        self.wfile.flush()

    def lines(self, text):
        # A multi-line answer, dot-stuffed and ended by ".".
        body = "".join(("." + line if line.startswith(".") else line) + "\r\n" for line in text.split("\r\n")[:-1])
        self.send(body + ".\r\n")

    def handle(self):
        log("CONNECT")
        try:
            self.session()
        except (BrokenPipeError, ConnectionResetError):
            log("BROKEN")
        log("CLOSED")

    def session(self):
        global extra_after
        if MODE == "silent":
            while self.rfile.read(1):
                pass
            return
        self.send("+OK hostile POP3 ready <1.2@hostile.example.com>\r\n")
        with state_lock:
            numbers = [n for n in sorted(messages) if n not in deleted_for_good]
        self.live = {i + 1: n for i, n in enumerate(numbers)}  # maildrop number -> message
        self.marked = set()
        for raw in self.rfile:
            line = raw.decode("latin-1").rstrip("\r\n")
            log("C: " + line)
            words = line.split()
            verb = words[0].upper() if words else ""
            arg = int(words[1]) if len(words) > 1 and words[1].isdigit() else None
            with state_lock:
                unasked = verb == extra_after
                if unasked:
                    extra_after = None
            if not unasked:
                if self.answer(verb, arg):
                    return
                continue
            # The answer and the line after it leave in one write, or the line when the test
            # says so.
            self.held = []
            ended = self.answer(verb, arg)
            held, self.held = self.held, None
            if extra_later:
                self.send("".join(held))
                while not os.path.exists(LOG + ".go"):
                    time.sleep(0.01)
                held = []
            self.send("".join(held) + "+OK unasked\r\n")
            log("UNASKED")
            if ended:
                return

    def answer(self, verb, arg):
        """Answers one command; true when the session has ended."""
        live = self.live
        if verb in ("USER", "PASS", "APOP", "NOOP", "RSET"):
            self.send("+OK\r\n")
        elif verb == "STAT":
            count = 2147483647 if MODE == "huge-stat" else len(live)
            self.send("+OK %d %d\r\n" % (count, sum(len(messages[n]) for n in live.values())))
        elif verb == "LIST" and arg is not None:
            if arg in live:
                self.send("+OK %d %d\r\n" % (arg, listed_sizes[live[arg]]))
            else:
                self.send("-ERR no such message\r\n")
        elif verb == "LIST":
            self.send("+OK\r\n")
            self.lines("".join("%d %d\r\n" % (i, listed_sizes[n]) for i, n in live.items()))
        elif verb == "UIDL" and MODE == "no-uidl":
            self.send("-ERR UIDL not supported here\r\n")
        elif verb == "UIDL" and MODE == "huge-uidl":
            self.send("+OK\r\n")
            block = 10000
            for start in range(1, 300001, block):
                self.send("".join("%d uid-%d\r\n" % (i, i) for i in range(start, start + block)))
            self.send(".\r\n")
        elif verb == "UIDL" and MODE == "wide-uidl":
            self.send("+OK\r\n")
            for i in range(1, 5001):
                self.send("%d %s\r\n" % (i, "w" * 8000))
            self.send(".\r\n")
        elif verb == "UIDL":
            self.send("+OK\r\n")
            self.lines("".join("%d %s\r\n" % (i, uids[n]) for i, n in live.items()))
        elif verb == "TOP" and MODE in ("no-top", "no-top-no-retr"):
            self.send("-ERR TOP not supported here\r\n")
        elif verb == "RETR" and MODE == "no-top-no-retr":
            self.send("-ERR RETR not allowed here\r\n")
        elif verb in ("TOP", "RETR") and arg not in live:
            self.send("-ERR no such message\r\n")
        elif verb == "RETR" and MODE == "retr-fails" and arg == 2:
            self.send("-ERR message 2 is locked\r\n")
        elif verb == "RETR" and MODE == "drop-at-retr-2" and arg == 2:
            log("DROPPED")
            self.connection.shutdown(socket.SHUT_RDWR)
            return True
        elif verb == "RETR" and MODE == "hold-retr-2" and live[arg] == 2 and not held_once:
            held_once.append(arg)
            text = messages[2]
            self.send("+OK %d octets\r\n" % len(text) + text[:text.index("\r\n\r\n") + 4])
            log("HOLDING")
            while not os.path.exists(LOG + ".go"):
                time.sleep(0.01)
            self.lines(text[text.index("\r\n\r\n") + 4:])
        elif verb in ("TOP", "RETR") and MODE == "long-line":
            self.send("+OK " + "L" * 20000 + "\r\ntail line\r\n.\r\n")
        elif verb == "TOP" and MODE == "huge-top":
            self.send("+OK\r\n")
            pad = "X-Pad: " + "p" * 990 + "\r\n"
            for _ in range(5 * 1024):
                self.send(pad)
            self.send("\r\n.\r\n")
        elif verb == "TOP":
            text = messages[live[arg]]
            self.send("+OK\r\n")
            self.lines(text[:text.index("\r\n\r\n") + 4])
        elif verb == "RETR" and MODE == "long-data-line" and arg == 1:
            text = messages[1]
            self.send("+OK\r\n" + text[:text.index("\r\n\r\n") + 4] + "<p>")
            for _ in range(64):
                self.send("w" * (1 << 20))
            self.send("</p>\r\n.\r\n")
        elif verb == "RETR" and MODE == "trickle-retr":
            self.send("+OK\r\nSubject: slow\r\n\r\n")
            for i in range(600):
                time.sleep(0.5)
                self.send("line %d\r\n" % i)
            self.send(".\r\n")
        elif verb == "RETR" and MODE == "steady-retr":
            self.send("+OK\r\nSubject: steady\r\n\r\n")
            chunk = ("s" * 98 + "\r\n") * 25  # 2,500 octets
            for _ in range(60):
                self.send(chunk)
                time.sleep(0.05)
            self.send(".\r\n")
        elif verb == "RETR":
            self.send("+OK %d octets\r\n" % len(messages[live[arg]]))
            self.lines(messages[live[arg]])
        elif verb == "DELE" and arg in live:
            self.marked.add(live[arg])
            self.send("+OK marked\r\n")
            if MODE == "drop-after-dele":
                log("DROPPED")
                self.connection.shutdown(socket.SHUT_RDWR)
                return True
        elif verb == "DELE":
            self.send("-ERR no such message\r\n")
        elif verb == "QUIT":
            if MODE == "slow-quit":
                time.sleep(3)
            with state_lock:
                deleted_for_good.update(self.marked)
            log("COMMITTED %d" % len(self.marked))
            self.send("+OK bye\r\n")
            return True
        else:
            self.send("-ERR unknown command\r\n")
        return False


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


with Server(("127.0.0.1", PORT), Session) as server:
    server.serve_forever()
