#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A gate for nginx's auth_request: waits a fixed time and answers 204, so that
# nginx itself serves every file (validators, 304s, its log) after the same delay.
import http.server
import sys
import time

port, delay_ms = int(sys.argv[1]), int(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(delay_ms / 1000.0)
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 256
    daemon_threads = True


Server(("127.0.0.1", port), Handler).serve_forever()
