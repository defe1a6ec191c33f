#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
"""A token endpoint that misbehaves, for the limits of the token client.

Listens on 127.0.0.1 on a port the system picks and prints "port <number>"
as its first line; with "--cert FILE --key FILE" it speaks TLS. Every POST
is answered by its path:
  /ok        200 with a good token reply
  /huge      200 with a JSON reply of 1 MiB
  /endless   200 without Content-Length, sending JSON until the client goes
  /malformed 200 with JSON cut off in the middle
  /slow      nothing for 30 s, then a good reply
  /redirect  302 to https://elsewhere.example/token
It notes each request's path and body on standard error, one a line, for
the test to look at. Ends when standard input closes.
"""

import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GOOD = json.dumps({"access_token": "at-1", "token_type": "Bearer", "expires_in": 3600})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, headers=None):
        data = body.encode()
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode()
        print(self.path, body, file=sys.stderr, flush=True)
        self.close_connection = True
        try:
            if self.path == "/ok":
                self.answer(200, GOOD)
            elif self.path == "/huge":
                self.answer(200, json.dumps({"access_token": "a" * (1 << 20)}))
            elif self.path == "/endless":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(b'{"access_token": "')
                while True:
                    self.wfile.write(b"a" * 4096)
            elif self.path == "/malformed":
                self.answer(200, GOOD[: len(GOOD) // 2])
            elif self.path == "/slow":
                time.sleep(30)
                self.answer(200, GOOD)
            elif self.path == "/redirect":
                self.answer(302, "{}", {"Location": "https://elsewhere.example/token"})
            else:
                self.answer(404, "{}")
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    if "--cert" in sys.argv:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[sys.argv.index("--cert") + 1], sys.argv[sys.argv.index("--key") + 1])
        httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    print("port %d" % httpd.server_port, flush=True)
    for _ in sys.stdin:
        pass
    httpd.shutdown()


if __name__ == "__main__":
    main()
