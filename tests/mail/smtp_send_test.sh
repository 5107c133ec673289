#!/bin/sh
# "mailtool smtp" against a real SMTP server (aiosmtpd, smtp_server.sh) and
# against the scripted server for the replies a real one does not give.
#   smtp_send_test.sh MAILTOOL
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/mail_test_lib.sh"
tool=$1
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
work=$(mktemp -d)
cleanup() {
  "$here/smtp_server.sh" stop "$work/smtp"
  stop_scripted
  rm -rf "$work"
}
trap cleanup EXIT

port=$("$here/smtp_server.sh" start "$work/smtp") || { echo "FAIL: no SMTP server"; exit 1; }
smtp="$work/smtp"

# The message file: LF line ends, a line the message writer dot-stuffed.
printf 'Subject: test\n\nfirst line\n..dot line\nlast line\n' >"$work/msg.txt"

# --- a whole mail, with a display name holding a comma and a blind copy ---
got=$("$tool" smtp --host 127.0.0.1 --port "$port" --from '"Me" <me@x.test>' \
  --to '"B, Q" <b@y.test>, c@z.test' --bcc d@w.test "$work/msg.txt")
status=$?
check "the steps of a whole mail" "connect ok
mail ok
rcpt ok
rcpt ok
data ok
quit ok" "$got"
check "exit status of a whole mail" 0 "$status"
check "the envelope" "me@x.test
b@y.test
c@z.test
d@w.test" "$(cat "$smtp/0001.envelope" 2>/dev/null)"
# The file's lines with CR LF, one empty line before the end (the file ends
# with a line feed), the doubled dot arriving as one.
want=$(printf 'Subject: test\r\n\r\nfirst line\r\n.dot line\r\nlast line\r\n\r\n' | od -An -c)
check "the message as it arrived" "$want" "$(od -An -c "$smtp/0001.eml" 2>/dev/null)"

# --- a refused recipient ends the list before the next one is sent ---
: >"$smtp/rcpt.log"
got=$("$tool" smtp --host 127.0.0.1 --port "$port" --from me@x.test \
  --to 'reject@z.test, c@z.test' "$work/msg.txt")
check "a refused recipient" "connect ok
mail ok
rcpt failed error 13 detail 550
quit ok" "$got"
check "the recipients sent" "reject@z.test" "$(cat "$smtp/rcpt.log")"
[ -f "$smtp/0002.eml" ] && fail "a message was sent after a refused recipient"

# --- the scripted server ---
accept_to_mail='"220 fake\r\n", "<", "250 hello\r\n", "<"'
cat >"$work/scenarios.json" <<JSON
{
  "rcpt251": [$accept_to_mail, "250 ok\r\n", "<", "251 will forward\r\n", "<", "221 bye\r\n"],
  "greeting": ["220-fake first\r\n", 0.5, "220 fake last\r\n", "<", "250 hello\r\n",
               "<", "250 ok\r\n", "<", "250 ok\r\n", "<", "354 go\r\n", ".", "250 kept\r\n",
               "<", "221 bye\r\n"],
  "silent": [5],
  "quitclose": [$accept_to_mail, "250 ok\r\n", "<", "250 ok\r\n", "<", "354 go\r\n", ".",
                "250 kept\r\n", "<", "close"],
  "mail421": [$accept_to_mail, "421 closing\r\n", "<", "221 bye\r\n"],
  "mail452": [$accept_to_mail, "452 no space\r\n", "<", "221 bye\r\n"],
  "mail552": [$accept_to_mail, "552 too much\r\n", "<", "221 bye\r\n"],
  "mail554": [$accept_to_mail, "554 failed\r\n", "<", "221 bye\r\n"],
  "badfrom": ["220 fake\r\n", "<", "250 hello\r\n", "<", "221 bye\r\n"],
  "badto": [$accept_to_mail, "250 ok\r\n", "<", "221 bye\r\n"]
}
JSON
start_scripted

# run SCENARIO [OPTIONS...]: mailtool smtp against a scenario's port.
run() {
  scenario=$1
  shift
  "$tool" smtp --host 127.0.0.1 --port "$(port_of "$scenario")" "$@" "$work/msg.txt"
}

got=$(run rcpt251 --from me@x.test --to b@y.test)
check "251 to RCPT" "connect ok
mail ok
rcpt failed error 8 detail 251
quit ok" "$got"

got=$(run greeting --from me@x.test --to b@y.test)
check "a greeting in two segments" "connect ok
mail ok
rcpt ok
data ok
quit ok" "$got"

start=$(date +%s%N)
got=$(run silent --timeout 1500 --from me@x.test --to b@y.test)
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
case $got in
"connect failed"*) ;;
*) fail "no greeting: $got" ;;
esac
[ "$elapsed_ms" -lt 3000 ] || fail "no greeting took $elapsed_ms ms"

got=$(run quitclose --from me@x.test --to b@y.test)
case $got in
*"data ok
quit failed"*) ;;
*) fail "a close before 221: $got" ;;
esac

for case in "421 10" "452 12" "552 11" "554 15"; do
  set -- $case
  got=$(run "mail$1" --from me@x.test --to b@y.test)
  check "$1 to MAIL FROM" "connect ok
mail failed error $2 detail $1
quit ok" "$got"
done

got=$(run badfrom --from 'Me <me@x.test' --to b@y.test)
check "a sender with < and no >" "connect ok
mail failed error 3
quit ok" "$got"
case $(cat "$work/badfrom.log") in
*MAIL*) fail "MAIL FROM was sent for a refused sender" ;;
esac
got=$(run badto --from me@x.test --to 'B <b@y.test')
check "a recipient with < and no >" "connect ok
mail ok
rcpt failed error 3
quit ok" "$got"
case $(cat "$work/badto.log") in
*RCPT*) fail "RCPT TO was sent for a refused recipient" ;;
esac

# --- hosts that give no connection ---
got=$("$tool" smtp --host no.such.host.invalid --port 25 --from me@x.test --to b@y.test "$work/msg.txt")
check "an unknown host" "connect failed error 6" "$got"
free_port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
got=$("$tool" smtp --host 127.0.0.1 --port "$free_port" --from me@x.test --to b@y.test "$work/msg.txt")
check "a port where nothing listens" "connect failed error 7" "$got"

finish "SMTP sends"
