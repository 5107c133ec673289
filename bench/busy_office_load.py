"""The load of bench/busy_office.sh against a zws on loopback.

Users user1..user<readers+posters+viewers+uploaders> sign in through the
sign-in form. The board gets its posts first (posted by the posters, one
after another) and a cabinet folder its files (added through the add
page, every other one without a subject, so that its name is its file
name), then a few posts and uploads on the quiet instance give the idle
post and the idle upload, then the readers, the posters, the folder's
viewers and its uploaders run side by side for the given seconds, each in
a thread of its own, one request after the other, and every request's
time is kept. Every third page a reader reads is its time card, which
lists each colleague's presence from that colleague's own database, and
every other request of a poster enters an event in the calendar. A viewer reads the folder's pages in the five orders, both
ways, at every place; an uploader adds a new file and sends new content
for an existing one by turns, both through the name check. A request
fails when zws answers anything but 200 or 302, or with the system's
error page.
"""

import argparse
import http.client
import random
import re
import statistics
import sys
import threading
import time
import urllib.parse

PROGRAM = "/scripts/qrv4.exe"
ERROR_MARK = b"<dt>Error code</dt>"


class Client:
    def __init__(self, port, cookie=""):
        self.port = port
        self.cookie = cookie

    def request(self, method, query_or_body, content_type="application/x-www-form-urlencoded"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {"Cookie": self.cookie} if self.cookie else {}
        try:
            if method == "GET":
                connection.request("GET", PROGRAM + "?" + query_or_body, headers=headers)
            else:
                headers["Content-Type"] = content_type
                connection.request("POST", PROGRAM, body=query_or_body, headers=headers)
            response = connection.getresponse()
            body = response.read()
            self.location = response.getheader("Location") or ""
            return response.status, response.getheader("Set-Cookie") or "", body
        finally:
            connection.close()

    def timed(self, method, query_or_body, content_type="application/x-www-form-urlencoded"):
        """Seconds taken, and None or what went wrong."""
        started = time.monotonic()
        try:
            status, _, body = self.request(method, query_or_body, content_type)
            problem = None
            if status not in (200, 302):
                problem = f"answer {status}"
            elif ERROR_MARK in body:
                # The facts of the error page, without their markup.
                at = body.index(ERROR_MARK)
                facts = body[at:body.find(b"</dl>", at)].decode("utf-8", "replace")
                problem = "error page: " + " ".join(re.sub(r"<[^>]*>", " ", facts).split())
        except (OSError, http.client.HTTPException) as error:
            problem = f"{type(error).__name__}: {error}"
        return time.monotonic() - started, problem


def sign_in(port, account, password):
    body = urllib.parse.urlencode({"_System": "Login", "_Login": "1", "page": "QVIndex",
                                   "notimecard": "1", "_Account": account,
                                   "Password": password})
    status, set_cookie, _ = Client(port).request("POST", body)
    for part in set_cookie.split(","):
        part = part.strip()
        if part.startswith("Login="):
            return part.split(";", 1)[0]
    raise SystemExit(f"{account} could not sign in (answer {status})")


def post_body(serial, author):
    return urllib.parse.urlencode({"page": "QVMessageBoard", "Do": "Post", "BC": "1", "GID": "0",
                                   "Subject": f"Post {serial} of {author}",
                                   "Data": f"Text of post {serial}, written by {author}."})


BOUNDARY = "busy-office-bench"
MULTIPART = "multipart/form-data; boundary=" + BOUNDARY


def multipart(fields, file_name, content):
    """A form of the fields and the upload "File" as a browser sends it."""
    parts = []
    for name, value in fields.items():
        parts.append(f'--{BOUNDARY}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'
                     f"{value}\r\n")
    parts.append(f'--{BOUNDARY}\r\nContent-Disposition: form-data; name="File"; '
                 f'filename="{file_name}"\r\nContent-Type: text/plain\r\n\r\n{content}\r\n'
                 f"--{BOUNDARY}--\r\n")
    return "".join(parts).encode("utf-8")


def add_body(folder, serial, author):
    # Every other file goes by its file name: no subject.
    subject = f"Report {serial} of {author}" if serial % 2 == 0 else ""
    return multipart({"page": "QVCabinetAdd", "FID": folder, "Subject": subject,
                      "Data": f"Notes on report {serial}."},
                     f"report-{serial}-{author}.txt", f"The text of report {serial}.\n" * 20)


def upload_body(file_id, serial, author):
    return multipart({"page": "QVCabinetUpload", "ID": file_id, "Log": f"change {serial}"},
                     f"report-{file_id}.txt", f"Content {serial} by {author}.\n" * (20 + serial % 50))


def own_id(client):
    """The signed-in user's id: the participant the entry form ticks."""
    _, _, body = client.request("GET", "page=QVCalendarEntry")
    found = re.search(rb'name="UID" value="(\d+)" checked', body)
    if not found:
        raise SystemExit("the event entry form names no participant")
    return found.group(1).decode()


def event_body(serial, number, user_id):
    day = serial % 28 + 1
    return urllib.parse.urlencode({
        "UID": user_id, "page": "QVCalendarEntry", "Do": "Entry", "SH": "1", "Kind": "single",
        "Event": f"Meeting {serial} of poster {number}",
        "SetDate.Year": "2030", "SetDate.Month": "5", "SetDate.Day": str(day),
        "EndDate.Year": "2030", "EndDate.Month": "5", "EndDate.Day": str(day),
        "SetTime.Hour": str(9 + serial % 8), "SetTime.Minute": "0",
        "EndTime.Hour": str(10 + serial % 8), "EndTime.Minute": "0"})


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, int(round(share * len(ordered) + 0.5)) - 1))
    return ordered[index]


def main():
    parser = argparse.ArgumentParser()
    for name in ("port", "posts", "readers", "posters", "seconds"):
        parser.add_argument("--" + name, type=int, required=True)
    for name in ("files", "viewers", "uploaders"):
        parser.add_argument("--" + name, type=int, default=0)
    parser.add_argument("--password", required=True)
    options = parser.parse_args()

    # Reader i is user i; poster 1 is user 1 as well, the others follow the
    # readers.
    cookies = {}
    reader_users = list(range(1, options.readers + 1))
    poster_users = [1] + list(range(options.readers + 1, options.readers + options.posters))
    first_viewer = options.readers + options.posters
    viewer_users = list(range(first_viewer, first_viewer + options.viewers))
    uploader_users = list(range(first_viewer + options.viewers,
                                first_viewer + options.viewers + options.uploaders))
    for user in sorted(set(reader_users + poster_users + viewer_users + uploader_users)):
        cookies[user] = sign_in(options.port, f"user{user}", options.password)

    posters = [Client(options.port, cookies[user]) for user in poster_users]
    for serial in range(options.posts):
        _, problem = posters[serial % len(posters)].timed("POST", post_body(serial, "seed"))
        if problem:
            raise SystemExit(f"seed post {serial} failed: {problem}")

    cabinet = bool(options.viewers or options.uploaders)
    folder = ""
    file_ids = []
    idle_upload = float("nan")
    if cabinet:
        keeper = Client(options.port, cookies[(viewer_users + uploader_users)[0]])
        body = urllib.parse.urlencode({"page": "FileIndex", "Do": "AddFolder", "Name": "Busy"})
        status, _, _ = keeper.request("POST", body)
        folder = keeper.location.rsplit("=", 1)[-1]
        if status != 302 or not folder.isdigit():
            raise SystemExit(f"the cabinet folder could not be made (answer {status})")
        for serial in range(options.files):
            _, problem = keeper.timed("POST", add_body(folder, serial, "seed"), MULTIPART)
            if problem:
                raise SystemExit(f"seed file {serial} failed: {problem}")
            file_ids.append(keeper.location.rsplit("=", 1)[-1])
        idle = []
        for serial in range(11):
            seconds, problem = keeper.timed("POST", upload_body(file_ids[serial % len(file_ids)],
                                                                serial, "idle"), MULTIPART)
            if problem:
                raise SystemExit(f"an idle upload failed: {problem}")
            idle.append(seconds)
        idle_upload = statistics.median(idle)

    idle = []
    for serial in range(max(5, min(21, options.posts // 10))):
        seconds, problem = posters[0].timed("POST", post_body(serial, "idle"))
        if problem:
            raise SystemExit(f"an idle post failed: {problem}")
        idle.append(seconds)
    idle_post = statistics.median(idle)

    stop = time.monotonic() + options.seconds
    reads, writes, views, uploads, failed = [], [], [], [], []
    cards, events = [], []
    lock = threading.Lock()

    # Every third page of a reader is the time card, which reads every
    # colleague's presence from that colleague's own database.
    def read_loop(client):
        pages = ["page=QVIndex", "page=MessageIndex", "page=TimeCardIndex"]
        turn = 0
        while time.monotonic() < stop:
            page = pages[turn % len(pages)]
            seconds, problem = client.timed("GET", page)
            turn += 1
            with lock:
                (cards if page == "page=TimeCardIndex" else reads).append(seconds)
                if problem:
                    failed.append(f"{page}: {problem}")

    # A poster enters an event in the calendar after every board post.
    poster_ids = [own_id(client) for client in posters]

    def post_loop(client, number):
        serial = 0
        while time.monotonic() < stop:
            event = serial % 2 == 1
            body = event_body(serial, number, poster_ids[number - 1]) if event else post_body(serial, f"poster {number}")
            seconds, problem = client.timed("POST", body)
            serial += 1
            with lock:
                (events if event else writes).append(seconds)
                if problem:
                    failed.append(f"{'event' if event else 'post'} of poster {number}: {problem}")

    orders = ["Subject", "FileName", "User", "TimeStamp", "Size"]

    def view_loop(client, number):
        pick = random.Random(number)
        while time.monotonic() < stop:
            start = pick.randrange(0, max(1, len(file_ids))) // 20 * 20
            query = (f"page=QVCabinetFolder&FID={folder}&Sort={pick.choice(orders)}"
                     f"&Rev={pick.randrange(2)}&Start={start}")
            seconds, problem = client.timed("GET", query)
            with lock:
                views.append(seconds)
                if problem:
                    failed.append(f"folder view: {problem}")

    def upload_loop(client, number):
        pick = random.Random(1000 + number)
        serial = 0
        while time.monotonic() < stop:
            if serial % 2 == 0:
                body = add_body(folder, serial, f"uploader {number}")
                what = "add"
            else:
                body = upload_body(pick.choice(file_ids), serial, f"uploader {number}")
                what = "upload"
            seconds, problem = client.timed("POST", body, MULTIPART)
            serial += 1
            with lock:
                uploads.append(seconds)
                if problem:
                    failed.append(f"{what} of uploader {number}: {problem}")

    threads = [threading.Thread(target=read_loop, args=(Client(options.port, cookies[user]),))
               for user in reader_users]
    threads += [threading.Thread(target=post_loop, args=(client, number))
                for number, client in enumerate(posters, 1)]
    threads += [threading.Thread(target=view_loop, args=(Client(options.port, cookies[user]), user))
                for user in viewer_users]
    threads += [threading.Thread(target=upload_loop,
                                 args=(Client(options.port, cookies[user]), user))
                for user in uploader_users]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    def ms(value):
        return f"{value * 1000:.1f} ms"

    print(f"{options.posts} posts on the board, {options.readers} readers, {options.posters} "
          f"posters (poster 1 also reader 1), {options.seconds} s")
    print(f"idle post: median {ms(idle_post)} of {len(idle)}")
    print(f"readers: {len(reads)} reads, {len(reads) / options.seconds:.1f}/s, median "
          f"{ms(statistics.median(reads))}, p99 {ms(percentile(reads, 0.99))}")
    print(f"posters: {len(writes)} posts, median {ms(statistics.median(writes))}, p99 "
          f"{ms(percentile(writes, 0.99))}, max {ms(max(writes))}")
    print(f"post median / idle post {statistics.median(writes) / idle_post:.2f}, "
          f"post max / idle post {max(writes) / idle_post:.2f}, "
          f"reader p99 / idle post {percentile(reads, 0.99) / idle_post:.2f}")
    def over(values):
        return sum(1 for value in values if value > 1.0)

    for name, values in (("time cards", cards), ("event entries", events)):
        if values:
            print(f"{name}: {len(values)}, median {ms(statistics.median(values))}, p99 "
                  f"{ms(percentile(values, 0.99))}, max {ms(max(values))}, over 1 s "
                  f"{over(values)}")
    if cabinet:

        print(f"cabinet: {options.files} files in the folder at the start, {options.viewers} "
              f"viewers, {options.uploaders} uploaders; idle upload median {ms(idle_upload)}")
        for name, values in (("folder views", views), ("uploads", uploads)):
            if values:
                print(f"{name}: {len(values)}, median {ms(statistics.median(values))}, p99 "
                      f"{ms(percentile(values, 0.99))}, max {ms(max(values))}, over 1 s "
                      f"{over(values)}")
        every = reads + writes + views + uploads + cards + events
        print(f"all requests: {len(every)}, {len(every) / options.seconds:.1f}/s, median "
              f"{ms(statistics.median(every))}, p99 {ms(percentile(every, 0.99))}, over 1 s "
              f"{over(every)}")
        groups = [values for values in (reads, writes, views, uploads, cards, events) if values]
        met = over(every) == 0 and all(percentile(values, 0.99) < 0.25 for values in groups + [every])
        print(f"aim (no request over 1 s, p99 under 250 ms for each kind of request and all): "
              f"{'met' if met else 'not met'}")
    print(f"failed requests: {len(failed)}")
    for problem in sorted(set(failed))[:10]:
        print(f"  {failed.count(problem)} x {problem}")
    # Figures are only printed; a failed request is a fault.
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
