#!/bin/sh
# The mail upload through qrv4-invoke against aiosmtpd on loopback: three
# mails with the settings' signature, a failing second mail, an upload
# without a body, a deleted signature, a subject that tries to add a header
# line, and the refusal without a login. A private dovecot is the receive
# server the account is checked against when it is stored.
# Then a received mail of the settings' folder in the mail download of
# qrv4.exe, after a form login.
# Usage: sync_mail_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -u
odbtool=$1
invoke=$2
qrv4=$3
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
# The account is checked against its receive server when it is stored.
ports=$("$mail/dovecot_server.sh" start "$work/dovecot" ann:secret) || { echo "FAILED: no dovecot"; exit 1; }
set -- $ports
P=$1
# Ann has a password: the download runs through the form login.
printf 'pw-ann\n' >"$work/pw"
A=$("$odbtool" adduser "$instance" ann "Ann Lee" --password-file "$work/pw" |
  awk 'tolower($1) == "user" { print $2 }')
personal_db="$instance/qrv4v2/data/personal/$A.odb"
dump() { "$odbtool" dump "$personal_db"; }

ID=$(run --admin --post Mail AddMailServer Name=local SMTP=127.0.0.1 SMTPPort="$S" \
  POP3=127.0.0.1 POP3Port="$P" rw=Office)
expect "the server entry" '[0-9]+' "$ID"
expect "A's account" '' "$(run --user "$A" --post Mail SetUserAccount MailServerID="$ID" \
  Name=ann Password=secret Code= Mail=a@x.test rw=Office)"
SIG=$(run --user "$A" --post Mail AddSignature Name=Work Data="-- Ann of Sales")
expect "the signature" '[0-9]+' "$SIG"
run --user "$A" --post Sync Config Mail=1 MailStyle=Sync MailSignature="$SIG" >/dev/null

upload() { run --user "$A" --post Sync Mail "$@"; }
kept() { ls "$work/smtp/"*.eml 2>/dev/null | wc -l; }
# The decoded subjects and bodies of the kept messages, in order.
bodies() {
  for f in $(ls "$work/smtp/"*.eml 2>/dev/null); do
    "$python" -c 'import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
body = m.get_body(("plain",))
print(m["Subject"], "|", (body.get_content() if body else "").strip().replace("\n", "/"))' "$f"
  done
}
copies() { dump | awk '$1 == "object" && $6 == "SentMail"' | wc -l; }

expect "three mails print nothing" '' \
  "$(upload s=One t=b@y.test d=Body1 s=Two t=c@y.test d=Body2 s=Three c=d@y.test d=Body3)"
expect "three arrived" '3' "$(kept)"
expect "each with the signature" \
  'One \| Body1/-- Ann of Sales;Two \| Body2/-- Ann of Sales;Three \| Body3/-- Ann of Sales;' \
  "$(bodies | tr '\n' ';')"
expect "three sent copies filed" '3' "$(copies)"

expect "the second of three without t and c" 'ErrorCode,14703,2;ERROR 14703;' \
  "$(upload s=A t=b@y.test d=BodyA s=B d=BodyB s=C t=c@y.test d=BodyC | tr -d '\r' | tr '\n' ';')"
expect "the first arrived, nothing further" '4' "$(kept)"
expect "its copy was committed before the failure" '4' "$(copies)"

expect "s and t without d" '' "$(upload s=X t=b@y.test)"
expect "send nothing" '4' "$(kept)"

# A subject with a line break cannot add a header line.
expect "a subject with CR LF" '' "$(upload s="$(printf 'Hi\r\nBcc: evil@x.test')" t=b@y.test d=Body)"
last=$(ls "$work/smtp/"*.eml | tail -1)
expect "is one header line" 'Subject: Hi  Bcc: evil@x.test' "$(grep -a '^Subject: ' "$last" | tr -d '\r')"
expect "and no recipient of its own" 'a@x.test b@y.test' "$(xargs <"${last%.eml}.envelope")"

run --user "$A" --post Mail DeleteSignature ID="$SIG" >/dev/null
expect "a deleted signature's SID" '' "$(upload s=Plain t=b@y.test d=NoSig)"
expect "sends without one" 'Plain \| NoSig' "$(bodies | tail -1)"

expect "without a login" 'ERROR 10102' "$(run --post Sync Mail s=Hi t=b@y.test d=Body)"
expect "nothing was sent" '6' "$(kept)"

# --- the download: the newest mails of the settings' folder ------------------
maildir="$work/dovecot/mail/ann/new"
printf 'From: Bob <b@y.test>\r\nTo: a@x.test\r\nSubject: Offline\r\nMessage-ID: <m1@y.test>\r\nDate: Mon, 1 Apr 2030 09:00:00 +0000\r\n\r\nSee you "soon", Ann\r\n' \
  >"$maildir/1.eml"
[ "$(id -u)" -ne 0 ] || chown nobody "$maildir/1.eml"
run --user "$A" --post Mail Receive >/dev/null
INBOX=$(dump | awk '$1 == "relation" && $2 == "Inbox" { print $4; exit }')
expect "the inbox" '[0-9]+' "$INBOX"
run --user "$A" --post Sync Config Mail=1 MailStyle=Down MailFolder="$INBOX" MailNum=5 >/dev/null
mkdir -p "$instance/qrv4v2/page"
cp "$here/../../site/qrv4v2/page/SyncMail.html" "$here/../../site/qrv4v2/page/QVError.html" "$instance/qrv4v2/page/"
ln -s "$(cd "$(dirname "$qrv4")" && pwd)/$(basename "$qrv4")" "$instance/qrv4.exe"
cgi() {
  (cd "$instance" && printf '%s' "$2" | env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 \
    REQUEST_METHOD="$1" QUERY_STRING="$3" HTTP_COOKIE="${4:-}" SCRIPT_NAME=/scripts/qrv4.exe \
    SERVER_NAME=srv SERVER_PORT=8080 CONTENT_TYPE=application/x-www-form-urlencoded \
    CONTENT_LENGTH=${#2} ./qrv4.exe)
}
login=$(cgi POST "_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=QVIndex" "" |
  tr -d '\r' | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p' | head -n 1)
expect "the form login" '.+' "$login"
line=$(cgi GET "" "page=SyncMail&csv=1" "Login=$login" | tr -d '\r' | sed -n '/^[0-9][0-9]*,/p')
expect "the received mail's line" \
  '[0-9]+,ts\.[0-9]+,ts\.[0-9]+,"Offline",1,"Bob","a@x\.test","","","b@y\.test",,"See you ""soon"", Ann(&#010;)*"' "$line"
finish
