"""The aiosmtpd handler of the mail tests: keeps what every client sent.

Started as `python3 -m aiosmtpd -n -l 127.0.0.1:PORT -c keeping_handler.KeepingHandler DIR`
(smtp_server.sh does so). Every RCPT TO address is appended to DIR/rcpt.log as
it arrives; an address holding "reject" is answered 550. Every message is
kept as DIR/NNNN.eml (its raw bytes as the server received them, after the
dot-stuffing was undone) and DIR/NNNN.envelope (the sender, then each
recipient, a line each), both written before the client hears 250.
"""

import os


class KeepingHandler:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0
        os.makedirs(directory, exist_ok=True)

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("KeepingHandler takes the directory for the messages")
        return cls(args[0])

    def _write(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        with open(os.path.join(self.directory, "rcpt.log"), "a") as log:
            log.write(address + "\n")
        if "reject" in address:
            return "550 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = "%04d" % self.count
        lines = [envelope.mail_from] + list(envelope.rcpt_tos)
        self._write(stem + ".eml", envelope.original_content)
        self._write(stem + ".envelope", ("\n".join(lines) + "\n").encode())
        return "250 OK kept"
