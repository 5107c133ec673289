"""The load of bench/busy_office.sh against a zws on loopback.

Users user1..user<readers+posters> sign in through the sign-in form. The
board gets its posts first (posted by the posters, one after another),
then a few posts on the quiet instance give the idle post, then the
readers and the posters run side by side for the given seconds, each in
a thread of its own, one request after the other, and every request's
time is kept. A request fails when zws answers anything but 200 or 302,
or with the system's error page.
"""

import argparse
import http.client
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

    def request(self, method, query_or_body):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {"Cookie": self.cookie} if self.cookie else {}
        try:
            if method == "GET":
                connection.request("GET", PROGRAM + "?" + query_or_body, headers=headers)
            else:
                headers["Content-Type"] = "application/x-www-form-urlencoded"
                connection.request("POST", PROGRAM, body=query_or_body, headers=headers)
            response = connection.getresponse()
            body = response.read()
            return response.status, response.getheader("Set-Cookie") or "", body
        finally:
            connection.close()

    def timed(self, method, query_or_body):
        """Seconds taken, and None or what went wrong."""
        started = time.monotonic()
        try:
            status, _, body = self.request(method, query_or_body)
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
    parser.add_argument("--password", required=True)
    options = parser.parse_args()

    # Reader i is user i; poster 1 is user 1 as well, the others follow the
    # readers.
    cookies = {}
    reader_users = list(range(1, options.readers + 1))
    poster_users = [1] + list(range(options.readers + 1, options.readers + options.posters))
    for user in sorted(set(reader_users + poster_users)):
        cookies[user] = sign_in(options.port, f"user{user}", options.password)

    posters = [Client(options.port, cookies[user]) for user in poster_users]
    for serial in range(options.posts):
        _, problem = posters[serial % len(posters)].timed("POST", post_body(serial, "seed"))
        if problem:
            raise SystemExit(f"seed post {serial} failed: {problem}")

    idle = []
    for serial in range(max(5, min(21, options.posts // 10))):
        seconds, problem = posters[0].timed("POST", post_body(serial, "idle"))
        if problem:
            raise SystemExit(f"an idle post failed: {problem}")
        idle.append(seconds)
    idle_post = statistics.median(idle)

    stop = time.monotonic() + options.seconds
    reads, writes, failed = [], [], []
    lock = threading.Lock()

    def read_loop(client):
        pages = ["page=QVIndex", "page=MessageIndex"]
        turn = 0
        while time.monotonic() < stop:
            seconds, problem = client.timed("GET", pages[turn % 2])
            turn += 1
            with lock:
                reads.append(seconds)
                if problem:
                    failed.append(f"{pages[(turn - 1) % 2]}: {problem}")

    def post_loop(client, number):
        serial = 0
        while time.monotonic() < stop:
            seconds, problem = client.timed("POST", post_body(serial, f"poster {number}"))
            serial += 1
            with lock:
                writes.append(seconds)
                if problem:
                    failed.append(f"post of poster {number}: {problem}")

    threads = [threading.Thread(target=read_loop, args=(Client(options.port, cookies[user]),))
               for user in reader_users]
    threads += [threading.Thread(target=post_loop, args=(client, number))
                for number, client in enumerate(posters, 1)]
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
    print(f"failed requests: {len(failed)}")
    for problem in sorted(set(failed))[:10]:
        print(f"  {failed.count(problem)} x {problem}")
    # Figures are only printed; a failed request is a fault.
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
