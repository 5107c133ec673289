#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the tests' fixtures.

Run from the repository with the build directory whose odbtool and
catalogs make the database seeds:  fuzz/make_seeds.py build
Seeds are named seed-*; inputs kept from failures (crash-*, timeout-*,
leak-*, oom-*) are left as they are.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(here)
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "build"))


def put(target, name, data):
    directory = os.path.join(here, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(directory, "seed-" + name), "wb") as f:
        f.write(data)


def i32(n):
    return struct.pack("<i", n)


def request():
    cases = [
        ("page=QVIndex&uid=5&text=a%20b", "x=1&y=a+b&Password=0123&Retype=007&bad&e=&n%41me=%41"),
        ("uid=%35&TEXT=x+y%21", "?lc=ja_JP.sjis&stz=JST-9"),
        ("a=b=c&&=5&d=da.2004.1.2", "t=ts.1078221600&m=tm.10.30.0.0&w=dt.2004.3.2.10.0.0.0"),
        ("12=on&13=&007=1&1a=1", "uid=3&uid=abc&UID=7&x=1.5&y=-1&z=2147483648"),
        ("", "stz=EST5EDT&lc=en_US.UTF-8&text=%E3%81%82%ZZ%"),
    ]
    for n, (query, body) in enumerate(cases):
        put("request_fuzz", str(n), query + "\0" + body)


def multipart():
    def field(name, value):
        return f'--XyZ\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n{value}\r\n'

    def file_part(name, client, data, kind="application/octet-stream"):
        return (f'--XyZ\r\nContent-Disposition: form-data; name="{name}"; filename="{client}"\r\n'
                f"Content-Type: {kind}\r\n\r\n{data}\r\n")

    cookies = "Login=1:abc:0123; lc=ja_JP.sjis; stz=JST-9; QVAdmin=x"
    bodies = [
        "preamble\r\n" + field("a", "12") + file_part("File", "C:\\My Docs\\a b.txt", "x\r\ny")
        + field("b", "two\r\nlines") + "--XyZ--\r\nafter=1\r\n",
        "--XyZ\nContent-Disposition: form-data; name=\"f\"; filename=\"n.txt\"\n\nabc\n--XyZ--\n",
        file_part("upfile", "report", "data") + field("upfile.type", "pdf/application/pdf") + "--XyZ--\r\n",
        file_part("File", "empty.txt", "") + field("blank", "")
        + "--XyZ\r\nContent-Disposition: form-data; name=\"typed\"\r\nContent-Type: text/plain\r\n\r\nv\r\n"
        + "--XyZ\r\nX-Other: 1\r\n\r\nignored\r\n--XyZ--\r\n",
        "--XyZ\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\nab\0cd\r\n--XyZ\r\n"
        "Content-Disposition: form-data; name=\"w\"\r\n\r\nlost",
    ]
    for n, body in enumerate(bodies):
        put("multipart_fuzz", str(n), cookies + "\n" + "boundary=XyZ,charset=x" + "\n" + body)


def templates():
    pages = glob.glob(os.path.join(repo, "tests/templates/*.html"))
    pages += glob.glob(os.path.join(repo, "tests/templates/run/*.html"))
    pages += glob.glob(os.path.join(repo, "tests/templates/calendar/*.html"))
    pages += glob.glob(os.path.join(repo, "tests/pages/*.html"))
    for page in pages:
        with open(page, "rb") as f:
            data = f.read()
        if len(data) <= 16384:
            put("template_fuzz", os.path.relpath(page, repo).replace("/", "_"), data)


def databases():
    odbtool = os.path.join(build, "tools/odbtool")
    files = glob.glob(os.path.join(build, "locale/*/lc.odb"))
    with tempfile.TemporaryDirectory() as scratch:
        single = os.path.join(scratch, "a.odb")
        subprocess.run([odbtool, "create", single], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([odbtool, "set", single, "1", "Title", "hello"], check=True, stdout=subprocess.DEVNULL)
        instance = os.path.join(scratch, "inst")
        subprocess.run([odbtool, "init", instance], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([odbtool, "adduser", instance, "user1", "User One"], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        subprocess.run([odbtool, "addgroup", instance, "team", "user1"], check=True,
                       stdout=subprocess.DEVNULL)
        files += [single] + glob.glob(os.path.join(instance, "qrv4v2/data/**/*.odb"), recursive=True)
        for path in files:
            with open(path, "rb") as f:
                data = f.read()
            # A new file is one growth step long, mostly zeros up to the tag
            # of its last (free) block: the seed keeps what was written.
            used = len(data[:-16].rstrip(b"\0"))
            if used > 60000:
                continue
            data = data[:used + 64] if used + 64 < len(data) else data
            # Named for the compact records this build writes: the seeds of
            # the builds before them keep the fixed forms in the corpus.
            put("object_database_fuzz", "compact-" + os.path.relpath(path, scratch if path.startswith(scratch) else build)
                .replace("/", "_"), data)


def values():
    cases = {
        "null": i32(0),
        "int": i32(1) + i32(-5),
        "double": i32(2) + struct.pack("<d", 2.5),
        "narrow": i32(3) + i32(5) + b"hello",
        "narrow_sjis": i32(3) + i32(4) + "日本".encode("cp932"),
        "timestamp": i32(4) + i32(1078221600),
        "date": i32(5) + struct.pack("<hbb", 2004, 3, 2),
        "bad_date": i32(5) + struct.pack("<hbb", -1, 13, 40),
        "time": i32(6) + struct.pack("<bbbb", 10, 30, 0, 0),
        "datetime": i32(7) + struct.pack("<hbb", 2004, 2, 29) + struct.pack("<bbbb", 23, 59, 59, 99),
        "wide": i32(8) + i32(45) + i32(3) + "日本a".encode("utf-16-le"),
        "long_count": i32(8) + i32(9) + i32(0x7fffffff) + b"ab",
        "text_form": b"dt.2004.3.2.10.0.0.0",
    }
    for n, (name, data) in enumerate(cases.items()):
        put("value_fuzz", name, bytes([n & 7]) + data)


def csv():
    cases = [
        'name,mail,"memo"\r\n"Ann","ann@example.com","two\r\nlines"\r\nBob,,"say ""hi"""\n',
        'a,b\rc,"d&#010;e"\n"unterminated,x\n',
        ",,,\n\n\"\"\n",
    ]
    for n, text in enumerate(cases):
        put("csv_fuzz", str(n), bytes([n]) + text.encode("utf-8"))
    put("csv_fuzz", "sjis", bytes([2 | 4]) + "名前,メール\r\n山田,\"東京\"\r\n".encode("cp932"))


def locale():
    def one(locale_byte, notation, size, fields, index, fmt, key, section):
        head = bytes([locale_byte, notation, size]) + b"".join(i32(v) for v in fields) + i32(index)
        return head + fmt.encode() + b"\0" + key.encode() + b"\0" + section.encode()

    march = [0, 30, 10, 2, 3, 104, 2]
    cases = [
        one(0, 0, 255, march, -1, "%A, %d %B %Y %H:%M:%S %p %Z %%", "Save", "CalendarWeek"),
        one(1, 1, 40, march, 3, "%a %b %e %I %m %u %y", "Day", "_global"),
        one(2, 2, 255, [59, 59, 25, 31, 12, 200, 6], 11, "%I%p %Y-%m-%d", "AbMonth", "Portal"),
        one(3, 1, 8, [0, 0, 0, 0, 0, 0, 0], 0, "%B%B%B%B%B%B%B", "Month", ""),
        one(0, 0, 100, [-1, -1, -1, -1, -1, -1, -1], 7, "%", "TimeShort", "x"),
    ]
    for n, data in enumerate(cases):
        put("locale_fuzz", str(n), data)


def zws_requests():
    cases = [
        "GET /a.txt HTTP/1.0\r\n\r\n",
        "HEAD /a.txt HTTP/1.0\r\nIf-Modified-Since: Mon, 05 Mar 2001 14:07:09 GMT\r\n\r\n",
        "POST /a.txt HTTP/1.0\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello",
        "GET /docs/ HTTP/1.0\nHost: example.com:80\r\nX-A: 1\nX-A:   2\n\n",
        "GET /scripts/qrv4.exe/path/info?page=QVIndex&a=%41 HTTP/1.0\r\nCookie: Login=x\r\n\r\n",
        "GET /files/data.bin HTTP/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n",
        "GET /a%20b+c.txt HTTP/1.0\r\n\r\n",
        "GET /../secret.txt HTTP/1.0\r\n\r\n",
        "GET /%2e%2e/x HTTP/1.0\r\n\r\n",
        "PUT /a.txt HTTP/1.0\r\n\r\n",
        "garbage\r\n\r\n",
        "GET /a.txt\r\n\r\n",
        "POST /scripts/x.exe HTTP/1.0\r\nContent-Length: 12abc\r\n\r\n",
    ]
    for n, text in enumerate(cases):
        put("zws_request_fuzz", str(n), text)


def zws_ini():
    cases = [
        "[General]\nRoot=/srv/www/\nPort=8080\nDirs=2\n[Dir1]\nDir=/srv/scripts\nAlias=/scripts\nRead=0\nExec=1\n"
        "[Dir2]\nDir=/srv/files\\\nAlias=files/\nRead=1\nExec=0\n",
        "; comment\r\n[general]\r\n  port = 81 \r\nLog=0\r\nLogDaily=0\r\nLogDir=/var/log/zws/\r\n\r\n",
        "[General]\nDirs=-1\n[Dir1]\nDir=\nAlias=/\n[Dir3]\nDir=/x\nAlias=/x\n",
        "Port=1\n[General\n[]\n=\n[General]\nRoot\nPort=99999999999\n",
    ]
    for n, text in enumerate(cases):
        put("zws_ini_fuzz", str(n), text)


def mail_codec():
    # The first byte chooses the local and the mail charset.
    cases = [
        (0, "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="),
        (1, "=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b=3d_c?=  plain =?utf-8?B?Y2Fmww==?= =?utf-8?B?qQ==?="),
        (4, "Tue, 1 Apr 2003 10:20:30 +0900 (JST)"),
        (5, '"Doe, John" <J.Doe@X.test>, k@y.test, (Kay) k@z.test'),
        (6, 'attachment; filename="\u30ec\u30dd\u30fc\u30c8.pdf"; size=3'),
        (8, "caf\u00e9=3D=ZZ=\n\t trailing \nQUJD\r\nQUI=\r\n"),
        (15, "=?x?Q?=?utf-8?X?a?= =?utf-8?B"),
    ]
    for n, (choice, text) in enumerate(cases):
        put("mail_codec_fuzz", str(n), bytes([choice]) + text.encode("utf-8"))


def mime():
    # The first byte chooses the local charset, a header-only read (4) and
    # the attachment round trip (8).
    fixtures = sorted(glob.glob(os.path.join(repo, "tests/mail/fixtures/*.eml")))
    for n, path in enumerate(fixtures):
        with open(path, "rb") as f:
            data = f.read()
        put("mime_fuzz", os.path.basename(path), bytes([n % 16]) + data)


request()
multipart()
templates()
databases()
values()
csv()
locale()
zws_requests()
zws_ini()
mail_codec()
mime()
