#!/usr/bin/env python3
"""A local RFC 3161 time-stamp authority for the signing tests: answers each POSTed request with
`openssl ts -reply` over the configuration that signing_fixture.sh wrote. Listens on 127.0.0.1
at a free port, writes that port to <port-file> once it listens, counts the replies in
<dir>/tsa.count, and stops by itself after <lifetime> seconds.
    tsa_server.py <fixture-dir> <port-file> [lifetime]"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

fixture, port_file = sys.argv[1], sys.argv[2]
lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 3600
count_file = os.path.join(fixture, "tsa.count")
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if length <= 0 or length > 65536:
            self.send_error(400, "no time-stamp request")
            return
        query = self.rfile.read(length)
        with lock, tempfile.TemporaryDirectory(dir=fixture) as tmp:
            qpath, rpath = os.path.join(tmp, "q.tsq"), os.path.join(tmp, "r.tsr")
            with open(qpath, "wb") as f:
                f.write(query)
            done = subprocess.run(["openssl", "ts", "-reply", "-config", os.path.join(fixture, "tsa.cnf"),
                                   "-queryfile", qpath, "-out", rpath],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if done.returncode != 0:
                self.send_error(500, "openssl ts -reply failed")
                sys.stderr.write(done.stderr.decode(errors="replace"))
                return
            with open(rpath, "rb") as f:
                reply = f.read()
            n = int(open(count_file).read()) if os.path.exists(count_file) else 0
            with open(count_file, "w") as f:
                f.write("%d\n" % (n + 1))
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.replace(port_file + ".tmp", port_file)
threading.Timer(lifetime, server.shutdown).start()
server.serve_forever()
