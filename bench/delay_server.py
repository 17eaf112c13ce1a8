#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# An upstream for nginx that waits a fixed time before answering with a file,
# so that every response of the benchmark carries the same added delay.
import http.server
import os
import sys
import time

root, port, delay_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def do_GET(self):
        time.sleep(delay_ms / 1000.0)
        super().do_GET()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
