"""A scripted mail server for byte-level tests of the mail clients.

    scripted_server.py SCENARIOS.json DIR

SCENARIOS.json maps a scenario name to its script, a list of steps played to
every connection: a text is sent as it stands, a number pauses that many
seconds, "<" reads one line from the client, "." reads lines up to a line
".", and "close" closes the connection at once. After the last step the
server reads until the client closes. Each scenario listens on a free
loopback port of its own; once all listen, DIR/ports lists "name port" a
line each. Everything a scenario received is appended to DIR/NAME.log.
The server runs until it is sent SIGTERM.
"""

import json
import os
import signal
import socketserver
import sys
import threading
import time


class Handler(socketserver.StreamRequestHandler):
    def log(self, data):
        # Written before the next reply goes out, so a client that has
        # finished finds everything it sent in the log.
        with open(self.server.log_path, "ab") as log:
            log.write(data)

    def handle(self):
        self.request.settimeout(10)
        try:
            for step in self.server.script:
                if isinstance(step, (int, float)):
                    time.sleep(step)
                elif step == "<":
                    self.log(self.rfile.readline())
                elif step == ".":
                    while True:
                        line = self.rfile.readline()
                        self.log(line)
                        if line in (b".\r\n", b""):
                            break
                elif step == "close":
                    return
                else:
                    self.wfile.write(step.encode())
                    self.wfile.flush()
            while True:
                data = self.rfile.read1(4096)
                if not data:
                    break
                self.log(data)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    scenarios_path, directory = sys.argv[1], sys.argv[2]
    with open(scenarios_path) as f:
        scenarios = json.load(f)
    servers = []
    for name, script in scenarios.items():
        server = Server(("127.0.0.1", 0), Handler)
        server.script = script
        server.log_path = os.path.join(directory, name + ".log")
        open(server.log_path, "wb").close()
        servers.append((name, server))
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ports = "".join("%s %d\n" % (name, s.server_address[1]) for name, s in servers)
    with open(os.path.join(directory, "ports.tmp"), "w") as f:
        f.write(ports)
    os.replace(os.path.join(directory, "ports.tmp"), os.path.join(directory, "ports"))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    while not stop.wait(0.5):
        pass


if __name__ == "__main__":
    main()
