#!/bin/sh
# "mailtool pop3" and "mailtool imap" against a private dovecot
# (dovecot_server.sh) and against the scripted server for what dovecot
# never sends.
#   receive_test.sh MAILTOOL
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/mail_test_lib.sh"
tool=$1
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
work=$(mktemp -d)
# dovecot's mail processes run as an unprivileged user: they must reach
# the maildirs below.
chmod 711 "$work"
cleanup() {
  "$here/dovecot_server.sh" stop "$work/dovecot"
  stop_scripted
  rm -rf "$work"
}
trap cleanup EXIT

# --- dovecot ---
ports=$("$here/dovecot_server.sh" start "$work/dovecot" alice:secret 'carol:p "w\x') ||
  { echo "FAIL: no dovecot"; exit 1; }
set -- $ports
pop3=$1
imap=$2
maildir="$work/dovecot/mail/alice"
fixtures="$here/fixtures/receive"
n=0
for name in dot_line long_line attachment; do
  n=$((n + 1))
  sed 's/$/\r/' "$fixtures/$name.eml" >"$maildir/new/100000000$n.M${n}P1.fixture"
  size=$(wc -c <"$maildir/new/100000000$n.M${n}P1.fixture")
  sizes="${sizes:-}${sizes:+ }$size"
done
[ "$(id -u)" -eq 0 ] && chown nobody "$maildir/new/"*

got=$("$tool" pop3 --host 127.0.0.1 --port "$pop3" --apop --user alice --pass secret \
  count uids sizes "retr:1:$work/m1")
case $got in
"login ok
count 3
uids "?*" "?*" "?*"
sizes $sizes
retr ok") ;;
*) fail "APOP, counts and the first message: $got" ;;
esac
cmp -s "$fixtures/dot_line.eml" "$work/m1" || fail "m1 is not the first fixture"

check "the POP3 server test" "test 0" "$("$tool" pop3 --host 127.0.0.1 --port "$pop3" test)"
check "the IMAP4 server test" "test 0" "$("$tool" imap --host 127.0.0.1 --port "$imap" test)"
check "IMAP4 greeting at the POP3 port" "test 25" \
  "$("$tool" imap --host 127.0.0.1 --port "$pop3" test)"

got=$("$tool" imap --host 127.0.0.1 --port "$imap" --user alice --pass secret count uids \
  sizes "header:1:$work/h" "retr:2:$work/b" delete:2 commit logout)
check "an IMAP4 session" "login ok
count 3
uids 1 2 3
sizes $sizes
header ok
retr ok
delete ok
commit ok
logout ok" "$got"
# The header without the empty line that ends it; the message without the
# line end of its last line.
check "the header" "$(sed '/^$/,$d' "$fixtures/dot_line.eml")
x" "$(cat "$work/h"; printf x)"
check "the second message" "$(cat "$fixtures/long_line.eml")" "$(cat "$work/b"; echo)"
[ "$(tail -c 1 "$work/b" | od -An -c | tr -d ' ')" = "e" ] || fail "the message ends with a line end"
grep -rl "receive-2@" "$maildir/cur" "$maildir/new" >/dev/null 2>&1 && fail "message 2 is still there"
got=$("$tool" imap --host 127.0.0.1 --port "$imap" --user alice --pass secret count uids logout)
check "a second run: the UIDs stay the messages'" "login ok
count 2
uids 1 3
logout ok" "$got"
got=$("$tool" imap --host 127.0.0.1 --port "$imap" --user carol --pass 'p "w\x' count logout)
check "a password with a blank, a quote and a backslash" "login ok
count 0
logout ok" "$got"
# Refused logins come last: dovecot slows every later login from the same
# address for a while.
got=$("$tool" imap --host 127.0.0.1 --port "$imap" --user alice --pass wrong count)
check "a wrong IMAP4 password" "login failed error 26" "$got"
got=$("$tool" pop3 --host 127.0.0.1 --port "$pop3" --apop --user alice --pass wrong count)
check "a wrong password by APOP" "login failed error 18" "$got"
# dovecot accepts every USER (it tells no names), so an unknown user is
# refused at PASS.
got=$("$tool" pop3 --host 127.0.0.1 --port "$pop3" --user nobody --pass secret count)
check "an unknown user" "login failed error 18" "$got"

# --- the scripted server ---
login_pop3='"+OK hi\r\n", "<", "+OK\r\n", "<", "+OK in\r\n"'
literal='Subject: x\r\n\r\n3-Tag OK\r\nafter\r\n'
cat >"$work/scenarios.json" <<JSON
{
  "lower": ["+ok hello\r\n"],
  "nostamp": ["+OK hello\r\n"],
  "user": ["+OK hi\r\n", "<", "-ERR unknown user\r\n"],
  "uidl": [$login_pop3, "<", "-ERR no listing now\r\n"],
  "dots": [$login_pop3, "<", "+OK\r\n..dots\r\ntext\r\n.\r\n"],
  "imapno": ["* OK hi\r\n", "<", "1-Tag NO wrong\r\n"],
  "literal": ["* OK hi\r\n", "<", "1-Tag OK in\r\n", "<", "* SEARCH 1\r\n2-Tag OK\r\n", "<",
              "* 1 FETCH (BODY[] {$(printf "$literal" | wc -c)}\r\n$literal)\r\n3-Tag OK done\r\n"],
  "search": ["* OK hi\r\n", "<", "1-Tag OK in\r\n", "<", "* SEARCH 3 5 9\r\n2-Tag OK\r\n", "<",
             "* 1 FETCH (UID 3 RFC822.SIZE 10)\r\n* 3 FETCH (RFC822.SIZE 30 UID 9)\r\n* 2 FETCH (UID 5 RFC822.SIZE 20)\r\n3-Tag OK\r\n",
             "<", "* 5 FETCH (BODY[] {4}\r\nabc\n)\r\n4-Tag OK\r\n"]
}
JSON
start_scripted

# run PROTOCOL SCENARIO OPTIONS/OPS...
run() {
  protocol=$1
  scenario=$2
  shift 2
  "$tool" "$protocol" --host 127.0.0.1 --port "$(port_of "$scenario")" --user alice \
    --pass secret "$@"
}

check "a greeting in lower case" "login failed error 16" "$(run pop3 lower count)"
check "APOP without a stamp" "login failed error 18" "$(run pop3 nostamp --apop count)"
check "nothing sent after a greeting without a stamp" "" "$(cat "$work/nostamp.log")"
check "USER refused" "login failed error 17" "$(run pop3 user count)"
start=$(date +%s%N)
got=$(run pop3 uidl uids)
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
check "UIDL refused in one line" "login ok
uids failed" "$got"
[ "$elapsed_ms" -lt 2000 ] || fail "a refused UIDL took $elapsed_ms ms"
check "a stuffed dot" "login ok
retr ok" "$(run pop3 dots "retr:1:$work/dots")"
check "the stuffed dot's line" ".dots
text" "$(cat "$work/dots")"
check "LOGIN answered NO" "login failed error 26" "$(run imap imapno count)"
check "one LOGIN sent" '1-Tag LOGIN "alice" "secret"' "$(tr -d '\r' <"$work/imapno.log")"
check "a literal holding a tagged line" "login ok
uids 1
retr ok" "$(run imap literal uids "retr:1:$work/literal")"
check "the whole literal" "Subject: x

3-Tag OK
after" "$(cat "$work/literal"; echo)"
check "SEARCH 3 5 9, the sizes by their UIDs" "login ok
uids 3 5 9
sizes 10 20 30
retr ok" "$(run imap search uids sizes "retr:2:$work/five")"
check "the commands after SEARCH" '1-Tag LOGIN "alice" "secret"
2-Tag UID SEARCH UNSEEN
3-Tag UID FETCH 3,5,9 RFC822.SIZE
4-Tag UID FETCH 5 BODY.PEEK[]' "$(tr -d '\r' <"$work/search.log")"

finish "receives"
