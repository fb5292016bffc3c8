#!/usr/bin/env python3
"""A web server on loopback for the HTTP tests, whose answers the request path scripts.

    http_script_server.py LOGFILE      # prints "PORT <n>" once it listens

Every request is appended to LOGFILE before it is answered, one line each:
path-with-query TAB User-Agent TAB Cache-Control TAB Pragma TAB query, where query is the
request's query as this server decodes it: HEXKEY:HEXVALUE pairs joined by commas.

Path forms (the rest of the path after the form's parts is free, e.g. the script's name):
  /reply/STATUS/HEX/...      answers STATUS with the bytes HEX as body
  /slow/SECONDS/HEX/...      answers 200 with the body after SECONDS (headers at once)
  /redirect/HEX/...          answers 302 to the path HEX (plus the original query)
  /huge/BYTES/...            answers 200 with BYTES bytes of 'x'
  /sequence/S-HEX,S-HEX,.../...  the n-th request to this path (query aside) answers the
                             n-th pair, status S with body HEX; the last pair repeats
"""

import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_LOCK = threading.Lock()
SEQUENCE_COUNTS = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        query = urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)
        pairs = ",".join(key.encode().hex() + ":" + value.encode().hex() for key, value in query)
        line = "\t".join([self.path, self.headers.get("User-Agent", ""), self.headers.get("Cache-Control", ""),
                          self.headers.get("Pragma", ""), pairs])
        with LOG_LOCK, open(sys.argv[1], "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def answer(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        parts = urllib.parse.urlsplit(self.path)
        fields = parts.path.split("/")[1:]
        kind = fields[0] if fields else ""
        if kind == "reply":
            self.answer(int(fields[1]), bytes.fromhex(fields[2]))
        elif kind == "slow":
            body = bytes.fromhex(fields[2])
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(float(fields[1]))
            try:
                self.wfile.write(body)
            except OSError:
                pass
        elif kind == "redirect":
            target = bytes.fromhex(fields[1]).decode()
            if parts.query:
                target += "?" + parts.query
            self.answer(302, b"", [("Location", target)])
        elif kind == "sequence":
            steps = fields[1].split(",")
            with LOG_LOCK:
                index = SEQUENCE_COUNTS.get(parts.path, 0)
                SEQUENCE_COUNTS[parts.path] = index + 1
            status, body = steps[min(index, len(steps) - 1)].split("-")
            self.answer(int(status), bytes.fromhex(body))
        elif kind == "huge":
            self.answer(200, b"x" * int(fields[1]))
        else:
            self.answer(404, b"unknown path")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
