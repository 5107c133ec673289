#!/usr/bin/env python3
"""Reads a message as an independent reader does and prints what it finds.

    check_eml.py [--type-names] [FILE]       (standard input without FILE)

The message is read the way a receiving SMTP server would take it from our
client, whose writer doubles every leading dot of a body line: each line
that begins with ".." loses one dot. Python's email package (policy
"default") then parses it. Printed, one a line:

    NAME: VALUE                                  every header, decoded
    part N TYPE [name=NAME] [type-name=NAME] [sha256=HEX]
                                                 every part in pre-order:
                                                 the disposition's file name,
                                                 with --type-names the type's
                                                 "name", and for leaves the
                                                 SHA-256 of their decoded body
"""
import email
import email.policy
import email.utils
import hashlib
import sys


def undo_dot_stuffing(data):
    lines = data.split(b"\n")
    return b"\n".join(line[1:] if line.startswith(b"..") else line for line in lines)


def main():
    args = sys.argv[1:]
    type_names = "--type-names" in args
    args = [a for a in args if a != "--type-names"]
    data = open(args[0], "rb").read() if args else sys.stdin.buffer.read()
    message = email.message_from_bytes(undo_dot_stuffing(data), policy=email.policy.default)
    out = sys.stdout
    for name, value in message.items():
        out.write(f"{name}: {value}\n")
    for number, part in enumerate(message.walk()):
        line = f"part {number} {part.get_content_type()}"
        name = part.get_filename()
        if name:
            line += f" name={name}"
        type_name = part.get_param("name", header="content-type") if type_names else None
        if type_name:
            line += f" type-name={email.utils.collapse_rfc2231_value(type_name)}"
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            line += f" sha256={hashlib.sha256(payload).hexdigest()}"
        out.write(line + "\n")


if __name__ == "__main__":
    main()
