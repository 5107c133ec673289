#!/usr/bin/env bash
# What receiving a full mailbox costs: a private dovecot on loopback holds
# MESSAGES messages for each run; web mail takes them with "Receive"
# requests (qrv4-invoke, one process a request) until the account's count
# of new mail is 0, every message stored once, over POP3 and over IMAP4,
# with the messages deleted on the server and kept there ("Leave"). The
# figures give the requests it took. The peer,
# measured in the same run on a mailbox of its own of the same messages: a
# plain client of the same server (python3's poplib and imaplib), which
# logs in once, lists the mailbox once (POP3 UIDL, then RETR of each; IMAP4
# one UID FETCH of every body), writes each message to a file of its own
# and, where web mail deletes on the server, deletes them there too (POP3
# DELE of each; IMAP4 one STORE of \Deleted and EXPUNGE), so that both
# sides wait for the same work of the server. Each mailbox is read once by a warm-up client first, so that
# neither side pays for dovecot building its index. In every round the
# sides take turns (who goes first alternates); the figures are the
# medians of the rounds' times and their ratio. ./test.sh runs it at 300
# messages and one round, to show that it still works.
#   bench/mail_receive.sh [messages] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
# is_own_child, bench_build
source tests/test_lib.sh
messages=${1:-5000}
rounds=${2:-3}
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3

bench_build qrv4-invoke odbtool
invoke=$build/tools/invoke/qrv4-invoke
odbtool=$build/tools/odbtool
[ -x "$invoke" ] || invoke=$(find "$build" -name qrv4-invoke -type f -perm -u+x | head -1)

work=$(mktemp -d)
chmod 711 "$work"
cleanup() {
  tests/mail/dovecot_server.sh stop "$work/dovecot" >/dev/null 2>&1 || true
  tests/mail/smtp_server.sh stop "$work/smtp" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# A mailbox for every measured run: two protocols, two leave settings and
# the peer's, each round.
boxes=()
for ((r = 1; r <= rounds; r++)); do
  for kind in pop3-0 pop3-1 imap-0 imap-1; do
    boxes+=("q$kind-$r:secret" "p$kind-$r:secret")
  done
done
ports=$(tests/mail/dovecot_server.sh start "$work/dovecot" "${boxes[@]}")
read -r pop3_port imap_port <<<"$ports"
# Adding a mail server tries its SMTP host.
smtp_port=$(tests/mail/smtp_server.sh start "$work/smtp")

instance="$work/instance"
"$odbtool" init "$instance" >/dev/null
run() { "$invoke" --instance "$instance" "$@"; }
run --admin --post Mail AddMailServer Name=pop3 SMTP=127.0.0.1 SMTPPort="$smtp_port" \
  POP3=127.0.0.1 POP3Port="$pop3_port" ServerType=0 rw=Office >"$work/pop3-server"
run --admin --post Mail AddMailServer Name=imap SMTP=127.0.0.1 SMTPPort="$smtp_port" \
  POP3=127.0.0.1 POP3Port="$imap_port" ServerType=1 rw=Office >"$work/imap-server"
# Every message fits the receive limit; 100 a request is receiving's own.
run --admin --post Mail SetMailLimit UserLimit=0 ReceiveLimit=0 SendLimit=0 rw=Office >/dev/null

# deliver BOX: MESSAGES messages of 1 to 6 KB, each of its own date and id.
deliver() {
  "$python" - "$work/dovecot/mail/$1" "$messages" <<'PY'
import os, random, sys
box, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
line = "The quarterly figures are attached below; please read them before Monday.\r\n"
for n in range(1, count + 1):
    body = line * rng.randint(12, 80)
    data = (f"From: Sender {n % 97} <s{n % 97}@x.test>\r\nTo: owner@x.test\r\n"
            f"Subject: Message {n} of the mailbox\r\n"
            f"Message-ID: <m{n}@x.test>\r\n"
            f"Date: Tue, {1 + n // 86400 % 28:02d} Dec 2026 {n // 3600 % 24:02d}:{n // 60 % 60:02d}:{n % 60:02d} +0000\r\n"
            f"Content-Type: text/plain; charset=us-ascii\r\n\r\n{body}").encode()
    name = f"{1700000000 + n}.M{n}P1.bench"
    with open(os.path.join(box, "tmp", name), "wb") as out:
        out.write(data)
    os.rename(os.path.join(box, "tmp", name), os.path.join(box, "new", name))
PY
  [ "$(id -u)" -ne 0 ] || chown -R nobody "$work/dovecot/mail/$1"
}

# client PROTOCOL BOX MODE [LEAVE]: the python client. "warm" lists the
# mailbox and reads every size (dovecot builds its index and cache); "fetch"
# is the plain client, which deletes what it took unless LEAVE is 1; "count"
# prints the messages left on the server.
client() {
  local port=$pop3_port
  [ "$1" = imap ] && port=$imap_port
  "$python" - "$1" "$port" "$2" "$3" "$work/plain" "${4:-1}" <<'PY'
import imaplib, os, poplib, shutil, sys
protocol, port, box, mode, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
delete = sys.argv[6] == "0"
if mode == "fetch":
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
if protocol == "pop3":
    server = poplib.POP3("127.0.0.1", port)
    server.user(box)
    server.pass_("secret")
    if mode == "count":
        print(server.stat()[0])
    elif mode == "warm":
        server.uidl()
        server.list()
    else:
        for entry in server.uidl()[1]:
            number, uid = entry.decode().split()
            lines = server.retr(int(number))[1]
            with open(os.path.join(out, uid), "wb") as f:
                f.write(b"\r\n".join(lines) + b"\r\n")
            if delete:
                server.dele(int(number))
    server.quit()
else:
    server = imaplib.IMAP4("127.0.0.1", port)
    server.login(box, "secret")
    server.select("INBOX")
    if mode == "count":
        print(len(server.uid("SEARCH", None, "ALL")[1][0].split()))
    elif mode == "warm":
        server.uid("FETCH", "1:*", "(RFC822.SIZE)")
    else:
        # The whole mailbox in one command, the fastest a client can ask.
        for part in server.uid("FETCH", "1:*", "(BODY.PEEK[])")[1]:
            if not isinstance(part, tuple):
                continue
            uid = part[0].split(b"UID ")[1].split()[0].decode()
            with open(os.path.join(out, uid), "wb") as f:
                f.write(part[1])
        if delete:
            server.uid("STORE", "1:*", "+FLAGS", "(\\Deleted)")
            server.expunge()
    server.logout()
PY
}

now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc; }

# receive PROTOCOL LEAVE BOX: seconds of the requests that take the box,
# and how many there were. 100 a request would be this many.
requests=$(((messages + 99) / 100))
receive() {
  local server_id
  server_id=$(cat "$work/$1-server")
  local user
  user=$("$odbtool" adduser "$instance" "$3" "$3" | awk 'tolower($1) == "user" { print $2 }')
  run --user "$user" --post Mail SetUserAccount MailServerID="$server_id" Name="$3" \
    Password=secret Code= Leave="$2" rw=Office >/dev/null
  # Receive until the account's count of new mail says none is left; the
  # reading of the count is not timed.
  local database=$instance/qrv4v2/data/personal/$user.odb
  local total=0 start mail_object="" left=1 made=0
  while [ "$left" != 0 ] && ((made < requests + 5)); do
    start=$(now)
    run --user "$user" --post Mail Receive
    total=$(echo "$total + $(elapsed "$start")" | bc)
    made=$((made + 1))
    [ -n "$mail_object" ] || mail_object=$("$odbtool" dump "$database" |
      awk '$1 == "object" { id = $2 } $1 == "child" && $2 == "ErrMails" && !found { print id; found = 1 }')
    left=$("$odbtool" get "$database" "$mail_object" NewMails)
  done
  echo "$total $made"
  # What the requests left: every message stored once.
  local stored
  stored=$("$odbtool" dump "$instance/qrv4v2/data/personal/$user.odb" |
    awk '$1 == "property" && $2 == "ElementType" && $NF == "\"Mail\"" { n++ } END { print n + 0 }')
  [ "$stored" = "$messages" ] || { echo "FAILED: $3 stored $stored of $messages" >&2; "$odbtool" dump "$instance/qrv4v2/data/personal/$user.odb" | grep -m5 ElementType >&2; exit 1; }
  if [ "$2" = 0 ]; then
    left=$(client "$1" "$3" count)
    [ "$left" = 0 ] || { echo "FAILED: $3 left $left on the server" >&2; exit 1; }
  fi
}

plain() {  # PROTOCOL BOX LEAVE
  local start took left
  start=$(now)
  client "$1" "$2" fetch "$3"
  took=$(elapsed "$start")
  if [ "$3" = 0 ]; then
    left=$(client "$1" "$2" count)
    [ "$left" = 0 ] || { echo "FAILED: the plain client left $left on the server" >&2; exit 1; }
  fi
  echo "$took"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf 'mailbox of %d messages, %d rounds\n' "$messages" "$rounds"
for kind in pop3-0 pop3-1 imap-0 imap-1; do
  protocol=${kind%-*}
  leave=${kind#*-}
  : >"$work/web" && : >"$work/peer"
  for ((r = 1; r <= rounds; r++)); do
    deliver "q$kind-$r"
    deliver "p$kind-$r"
    client "$protocol" "q$kind-$r" warm
    client "$protocol" "p$kind-$r" warm
    if ((r % 2)); then
      receive "$protocol" "$leave" "q$kind-$r" >>"$work/web"
      plain "$protocol" "p$kind-$r" "$leave" >>"$work/peer"
    else
      plain "$protocol" "p$kind-$r" "$leave" >>"$work/peer"
      receive "$protocol" "$leave" "q$kind-$r" >>"$work/web"
    fi
  done
  web=$(cut -d' ' -f1 "$work/web" | median)
  made=$(cut -d' ' -f2 "$work/web" | median)
  peer=$(median <"$work/peer")
  what="deleted on the server"
  [ "$leave" = 1 ] && what="kept on the server"
  printf '%-5s %-22s web mail %7.2f s (%s requests)   plain client %6.2f s   ratio %5.2fx\n' \
    "$protocol" "$what" "$web" "$made" "$peer" "$(echo "$web / $peer" | bc -l)"
done
