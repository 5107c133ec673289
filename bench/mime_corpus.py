#!/usr/bin/env python3
"""Writes the message corpus of bench/mime_vs_gmime.sh into DIRECTORY.

    mime_corpus.py DIRECTORY

Every msg_*.txt of the test_email data of Python's test package, and 200
larger messages that Python's email package builds from a fixed seed:
quoted-printable text in several charsets, HTML alternatives, related and
nested multiparts, forwarded messages, and base64 attachments made from
the pictures of that data directory and from random bytes of up to 2 MB.
Lines end in CR LF, as stored mail does.
"""
import os
import random
import shutil
import sys
from email.headerregistry import Address
from email.message import EmailMessage
from email.policy import SMTP

import test

data = os.path.join(os.path.dirname(test.__file__), "test_email", "data")
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(data)):
    if name.startswith("msg_") and name.endswith(".txt"):
        shutil.copy(os.path.join(data, name), os.path.join(out, name))

rnd = random.Random(4711)
pictures = []
for name in sorted(os.listdir(data)):
    if name.startswith("python.") and name.split(".")[1] in ("gif", "jpg", "png", "bmp", "tiff", "webp"):
        with open(os.path.join(data, name), "rb") as f:
            pictures.append((name, f.read()))
words = ("mail part body header message quoted printable text line boundary attach "
         "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u65e5\u672c\u8a9e \u30e1\u30fc\u30eb "
         "\u0442\u0435\u043a\u0441\u0442 \u00fcber gr\u00fc\u00dfe").split()
charsets = ("utf-8", "iso-8859-1", "iso-2022-jp", "utf-8", "koi8-r")


def sentence(count):
    return " ".join(rnd.choice(words) for _ in range(count))


def paragraphs(charset):
    text = "\n\n".join(sentence(rnd.randint(20, 120)) for _ in range(rnd.randint(2, 30))) + "\n"
    # Only what the charset holds.
    return text.encode(charset, "replace").decode(charset)


def text_part(message, charset):
    message.set_content(paragraphs(charset), charset=charset, cte="quoted-printable")


def html_of(text):
    return "<html><body>" + "".join(f"<p>{p}</p>\n" for p in text.split("\n\n")) + "</body></html>\n"


def attach_random(message, n):
    size = rnd.randint(1, 2 * 1024 * 1024)
    message.add_attachment(rnd.randbytes(size), maintype="application", subtype="octet-stream",
                           filename=f"data-{n}.bin")


def attach_picture(message):
    name, picture = rnd.choice(pictures)
    kind = name.split(".")[1]
    message.add_attachment(picture, maintype="image", subtype="jpeg" if kind == "jpg" else kind,
                           filename=name)


def head(message, n):
    message["Subject"] = f"{n}: " + sentence(rnd.randint(3, 12))
    message["From"] = Address(sentence(2), "sender", "example.test")
    message["To"] = Address("Reader", "reader", "example.test")
    message["Message-ID"] = f"<{n}@example.test>"


def small_message(n):
    inner = EmailMessage()
    head(inner, n)
    text_part(inner, "utf-8")
    return inner


for n in range(200):
    charset = charsets[n % len(charsets)]
    message = EmailMessage()
    head(message, n)
    kind = n % 4
    text = paragraphs(charset)
    if kind == 0:
        message.set_content(text, charset=charset, cte="quoted-printable")
    elif kind == 1:
        message.set_content(text, charset=charset, cte="quoted-printable")
        message.add_alternative(html_of(text), subtype="html", charset="utf-8", cte="quoted-printable")
    elif kind == 2:
        message.set_content(text, charset=charset, cte="quoted-printable")
        message.add_alternative(html_of(text), subtype="html", charset="utf-8", cte="quoted-printable")
        for a in range(rnd.randint(1, 3)):
            if rnd.random() < 0.5:
                attach_picture(message)
            else:
                attach_random(message, a)
    else:
        # mixed: related (alternative, picture), a forwarded message, an attachment
        message.set_content(text, charset=charset, cte="quoted-printable")
        message.add_alternative(html_of(text), subtype="html", charset="utf-8", cte="quoted-printable")
        name, picture = rnd.choice(pictures)
        kind_of_picture = name.split(".")[1]
        message.get_payload()[1].add_related(picture, maintype="image",
                                             subtype="jpeg" if kind_of_picture == "jpg" else kind_of_picture,
                                             cid=f"<pic{n}@example.test>")
        message.add_attachment(small_message(n + 1000))
        attach_random(message, 0)
    with open(os.path.join(out, f"gen_{n:03d}.eml"), "wb") as f:
        f.write(message.as_bytes(policy=SMTP))
