#!/bin/sh
# Receiving through qrv4-invoke against one private dovecot, each case as a
# user of its own on the one mailbox: duplicates, the over-size stub and
# its deletion, the filters, "Leave" over POP3 and IMAP4, full mailboxes
# in batches, a renumbered IMAP4 mailbox, the caps of a run, a header that
# does not parse, and the stored count of the check.
# Usage: mail_receive_invoke_test.sh ODBTOOL QRV4_INVOKE
set -u
odbtool=$1
invoke=$2
here=$(cd "$(dirname "$0")" && pwd)
mail="$here/../../tests/mail"
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
. "$here/../../tests/invoke_lib.sh"
work=$(mktemp -d)
# dovecot's mail processes run as an unprivileged user: they must reach
# the maildirs below.
chmod 711 "$work"
cleanup() {
  "$mail/dovecot_server.sh" stop "$work/dovecot"
  "$mail/smtp_server.sh" stop "$work/smtp"
  rm -rf "$work" "$instance"
}
trap cleanup EXIT

S=$("$mail/smtp_server.sh" start "$work/smtp") || { echo "FAILED: no SMTP server"; exit 1; }
ports=$("$mail/dovecot_server.sh" start "$work/dovecot" alice:secret) ||
  { echo "FAILED: no dovecot"; exit 1; }
set -- $ports
imap_port=$2
maildir="$work/dovecot/mail/alice"

server() {
  run --admin --post Mail AddMailServer Name="$1" SMTP=127.0.0.1 SMTPPort="$S" POP3=127.0.0.1 \
    POP3Port="$2" ServerType="$3" rw=Office
}
POP=$(server pop3 "$1" 0)
IMAP=$(server imap "$2" 1)
limit() { run --admin --post Mail SetMailLimit UserLimit=0 ReceiveLimit="$1" SendLimit=512 rw=Office; }
expect "a receive limit of 1024 KB" '' "$(limit 1024)"

# user ACCOUNT SERVER LEAVE: a new user $U with an account on alice's
# mailbox; what the account's command printed is in $setup.
user() {
  U=$(adduser "$1" "$1")
  setup=$(run --user "$U" --post Mail SetUserAccount MailServerID="$2" Name=alice Password=secret \
    Code= Leave="$3" rw=Office)
}
receive() { run --user "$U" --post Mail Receive; }
dump() { "$odbtool" dump "$instance/qrv4v2/data/personal/$U.odb"; }
# The received mail records, the over-size stubs, the personal mail object.
mails() { dump | awk '$1 == "object" { id = $2; cls = $6 }
  $1 == "property" && $2 == "ElementType" && cls == "Mail" { print id }'; }
count() { awk 'NF { n++ } END { print n + 0 }'; }
mail_object() { dump | awk '$1 == "object" { id = $2 } $1 == "child" && $2 == "ErrMails" { print id }'; }
stubs() { list_members "$(child "$(mail_object)" ErrMails)"; }
mail_with() { for m in $(mails); do [ "$(property "$m" "$1")" = "$2" ] && echo "$m"; done; }
# The folder a record is filed in.
folder_of() { object "$1" | awk '$1 == "relation" && $2 == "Folder" { print $4 }'; }
inbox() { dump | awk '$1 == "relation" && $2 == "Inbox" { print $4 }'; }

seq=0
# deliver COUNT SUBJECT [BYTES [MESSAGE-ID [DATE [CONTENT-TYPE]]]]: new
# messages in alice's maildir, in order, of about BYTES each (-BYTES:
# exactly).
deliver() {
  "$python" - "$maildir/new" "$seq" "$@" <<'PY'
import os, sys
folder, first, count, subject = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rest = sys.argv[5:] + [""] * 4
size = int(rest[0] or 100)
line = b"x" * 76 + b"\r\n"
for n in range(first + 1, first + count + 1):
    head = (f"From: Sender {n} <s{n}@x.test>\r\nTo: alice@x.test\r\n"
            f"Subject: {subject}\r\n"
            f"Message-ID: {rest[1] or f'<m{n}.{os.getpid()}@x.test>'}\r\n"
            f"Date: {rest[2] or 'Tue, 01 Dec 2026 10:%02d:%02d +0000' % (n // 60 % 60, n % 60)}\r\n")
    if rest[3]:
        head += f"Content-Type: {rest[3]}\r\n"
    data = head.encode() + b"\r\n"
    if size < 0:
        data += b"x" * (-size - len(data) - 2) + b"\r\n"
    else:
        data += line * max(1, size // len(line))
    name = f"{1000000000 + n}.M{n}P1.test"
    with open(os.path.join(folder, "..", "tmp", name), "wb") as out:
        out.write(data)
    os.rename(os.path.join(folder, "..", "tmp", name), os.path.join(folder, name))
PY
  seq=$((seq + $1))
  [ "$(id -u)" -ne 0 ] || chown nobody "$maildir/new/"*
}
on_server() { find "$maildir/new" "$maildir/cur" -type f | count; }
on_server_with() { grep -l "^Subject: $1" "$maildir/new/"* "$maildir/cur/"* 2>/dev/null | count; }
# Another client (Python's imaplib) empties the mailbox, so that dovecot's
# own view of it stays whole.
clear_box() {
  "$python" - "$imap_port" <<'PY'
import imaplib, sys
box = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
box.login("alice", "secret")
box.select("INBOX")
if box.search(None, "ALL")[1][0]:
    box.store("1:*", "+FLAGS", "\\Deleted")
    box.expunge()
box.logout()
PY
}
date2='Wed, 02 Dec 2026 09:00:00 +0000'

# four(): the four messages of the first cases.
four() {
  deliver 1 "Quarterly report"
  deliver 1 "Lunch" 100 "<dup@x.test>" "$date2"
  deliver 1 "Lunch again" 100 "<dup@x.test>" "$date2"
  deliver 1 "Big" 1572864
}

for kind in POP IMAP; do
  clear_box
  four
  if [ $kind = POP ]; then user ann "$POP" 0; else user cat "$IMAP" 0; fi
  expect "$kind: the account" '' "$setup"
  F=$(run --user "$U" --post MyFolder AddFilter FID=0 Name=Reports Subject=report SubjectExpr=CO Mail=1)
  reports=$(object "$F" | awk '$1 == "relation" && $2 == "Folder" { print $4 }')
  expect "$kind: Receive" '' "$(receive)"
  expect "$kind: two records, the duplicate left out" 2 "$(mails | count)"
  expect "$kind: the report filed by the filter" "$reports" "$(folder_of "$(mail_with Subject 'Quarterly report')")"
  expect "$kind: lunch in Inbox" "$(inbox)" "$(folder_of "$(mail_with Subject Lunch)")"
  expect "$kind: one over-size stub" 1 "$(stubs | count)"
  E=$(stubs)
  expect "$kind: its UID" '.+' "$(property "$E" UID)"
  expect "$kind: its Size" '15[0-9]{5}' "$(property "$E" Size)"
  expect "$kind: its TimeStamp" '.+' "$(property "$E" TimeStamp)"
  expect "$kind: its From" '.*@x\.test.*' "$(property "$E" From)"
  expect "$kind: its Subject" 'Big' "$(property "$E" Subject)"
  expect "$kind: only the big message is left on the server" '1 1' "$(on_server) $(on_server_with Big)"
  expect "$kind: CheckNewMail" 1 "$(run --user "$U" Mail CheckNewMail)"
done
# Over IMAP4 the stub names its message's UID: once the others are gone
# and new ones came, one of the stub's size is not taken for it.
deliver 2 "Filler"
deliver 1 "Bog" "-$(property "$E" Size)"
expect "IMAP DELE: beside a stranger of the stub's size" '' \
  "$(run --user "$U" --post Mail DELE EID="$E")"
expect "IMAP DELE: only the stub's message is deleted" '3 0 1' \
  "$(on_server) $(on_server_with Big) $(on_server_with Bog)"

# Deleting the stub's message (POP3, whose ids stay): an id that names no
# stub deletes nothing, then the stub's goes.
clear_box
four
user jo "$POP" 0
receive >/dev/null
E=$(stubs)
expect "DELE: an unknown id" 'ERROR 501' "$(run --user "$U" --post Mail DELE EID="$E" EID=99999)"
expect "DELE: nothing deleted" 1 "$(on_server)"
expect "DELE of the stub" '' "$(run --user "$U" --post Mail DELE EID="$E")"
expect "DELE: the big message is gone" 0 "$(on_server)"
expect "DELE: and its stub" 0 "$(stubs | count)"

# "Leave" over POP3: a second run takes nothing twice and deletes nothing;
# the check counts only what was not taken.
clear_box
deliver 2 "Kept"
user dan "$POP" 1
expect "POP leave: the account" '' "$setup"
receive >/dev/null
receive >/dev/null
expect "POP leave: each message once" 2 "$(mails | count)"
expect "POP leave: nothing deleted" 2 "$(on_server)"
expect "POP leave: nothing new" 0 "$(run --user "$U" Mail CheckNewMail)"

# "Leave" over IMAP4: the numbers of taken messages are reused by a new
# message once another client expunged them.
clear_box
deliver 2 "Seen"
user eve "$IMAP" 1
expect "IMAP leave: the account" '' "$setup"
receive >/dev/null
expect "IMAP leave: two records" 2 "$(mails | count)"
receive >/dev/null
expect "IMAP leave: a second run takes nothing twice" 2 "$(mails | count)"
clear_box
deliver 1 "Later"
receive >/dev/null
expect "IMAP leave: the message under number 1 is taken" 1 "$(mail_with Subject Later | count)"

# A new UIDVALIDITY: dovecot gives the mailbox one when its UID list and
# indexes are gone. The flags in the file names go too, so every message
# is unseen, under a new UID, as after a rebuilt mailbox.
new_validity() {
  rm -f "$maildir"/dovecot-uidlist "$maildir"/dovecot.index* "$maildir"/dovecot.list.index*
  for f in "$maildir"/cur/*; do
    [ -e "$f" ] && mv "$f" "$maildir/new/$(basename "${f%%:*}")"
  done
  [ "$(id -u)" -ne 0 ] || chown -R nobody "$maildir"
}

# Full mailboxes over both protocols, kept on the server: one request takes
# every message once in batches of 100, a second takes nothing again; a
# message that comes while a message held back by the byte cap waits is
# taken with it; a mailbox whose UIDs were renumbered is taken afresh,
# each message once.
for kind in POP IMAP; do
  if [ $kind = POP ]; then server=$POP; else server=$IMAP; fi
  clear_box
  deliver 250 "Batch"
  user "b$kind" "$server" 1
  receive >/dev/null
  expect "$kind batches: all 250 in one request" '250 0' \
    "$(mails | count) $(property "$(mail_object)" NewMails)"
  expect "$kind batches: each message once" 250 \
    "$(for m in $(mails); do property "$m" MessageId; done | sort -u | count)"
  receive >/dev/null
  expect "$kind batches: kept on the server, not taken twice" '250 250' \
    "$(mails | count) $(on_server)"
  expect "$kind batches: nothing new" 0 "$(run --user "$U" Mail CheckNewMail)"

  clear_box
  deliver 2 "Held" 614400
  user "h$kind" "$server" 0
  receive >/dev/null
  deliver 1 "Between"
  receive >/dev/null
  expect "$kind between: the held one and the newcomer" '1 2 0' \
    "$(mail_with Subject Between | count) $(mail_with Subject Held | count) $(on_server)"

  clear_box
  deliver 3 "Valid"
  user "v$kind" "$server" 1
  receive >/dev/null
  before=$(property "$(mail_object)" UIDValidity)
  new_validity
  deliver 1 "Fresh"
  receive >/dev/null
  expect "$kind new UIDVALIDITY: the newcomer, none twice" '1 3' \
    "$(mail_with Subject Fresh | count) $(mail_with Subject Valid | count)"
  if [ $kind = IMAP ]; then
    expect "IMAP new UIDVALIDITY: noticed" 'yes' \
      "$([ -n "$before" ] && [ "$before" != "$(property "$(mail_object)" UIDValidity)" ] && echo yes)"
  fi
done

# The run's byte cap: of two 600 KB messages the second waits, and is no
# stub.
clear_box
deliver 2 "Half" 614400
user fay "$POP" 0
expect "cap: the account" '' "$setup"
receive >/dev/null
expect "cap: one taken" 1 "$(mails | count)"
expect "cap: the second waits" 1 "$(on_server)"
expect "cap: and is no stub" 0 "$(stubs | count)"

# A header that does not parse: stored with what was read, and deleted.
clear_box
deliver 1 "Broken" 100 "" "" "multipart/mixed"
user gus "$POP" 0
expect "broken: the account" '' "$setup"
receive >/dev/null
expect "broken: stored with its subject" 1 "$(mail_with Subject Broken | count)"
expect "broken: deleted on the server" 0 "$(on_server)"

# 150 messages: 100 a batch, one request. The check's stored count is
# answered without asking the server, which by then holds one more.
clear_box
deliver 150 "Many"
user hal "$POP" 0
expect "many: the account" '' "$setup"
receive >/dev/null
expect "many: one request takes all in two batches" 150 "$(mails | count)"
expect "many: NewMails 0" 0 "$(property "$(mail_object)" NewMails)"
expect "many: deleted on the server" 0 "$(on_server)"
deliver 1 "Many"
expect "many: CheckNewMail" 1 "$(run --user "$U" Mail CheckNewMail)"
deliver 1 "Many"
expect "many: the stored count" 1 "$(run --user "$U" Mail CheckNewMail 1 0)"
receive >/dev/null
expect "many: the next request takes the rest" 152 "$(mails | count)"
expect "many: none left" 0 "$(on_server)"

# Without a limit the first message is taken whatever its size; a later
# one that would pass 5 MB waits.
clear_box
expect "no limit" '' "$(limit 0)"
deliver 1 "Huge" 8388608
deliver 1 "After" 102400
user ida "$POP" 0
expect "huge: the account" '' "$setup"
receive >/dev/null
expect "huge: the 8 MB message is taken" 1 "$(mail_with Subject Huge | count)"
expect "huge: the next waits" '1 1' "$(on_server) $(on_server_with After)"
finish
