#!/bin/sh
# The mail settings commands through qrv4-invoke against the test SMTP
# server and a private dovecot: server entries with their connection tests
# and refusals, an account whose login is tested, the password placeholder
# and the kept password; afterwards no file of the instance holds the
# password in any plain form.
# Usage: mail_settings_invoke_test.sh ODBTOOL QRV4_INVOKE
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
P=$1
# A loopback port nobody listens on.
Q=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
A=$(adduser ann Ann)
B=$(adduser bob Bob)

# server "OPTIONS" FIELD=VALUE...: AddMailServer of a loopback entry.
server() {
  options=$1
  shift
  run $options Mail AddMailServer SMTP=127.0.0.1 POP3=127.0.0.1 APOP=1 rw=Office "$@"
}
ID=$(server "--admin --post" Name=local SMTPPort="$S" POP3Port="$P")
expect "AddMailServer prints the new id" '[0-9]+' "$ID"
expect "only the administrator" 'ERROR 10104' "$(server --post Name=other SMTPPort="$S" POP3Port="$P")"
expect "the name again" 'ERROR 14701' "$(server "--admin --post" Name=local SMTPPort="$S" POP3Port="$P")"
expect "no SMTP host" 'ERROR 10204' \
  "$(run --admin --post Mail AddMailServer Name=other SMTP= POP3=127.0.0.1 rw=Office)"
expect "nothing listens at the SMTP port" 'ERROR 1111' \
  "$(server "--admin --post" Name=other SMTPPort="$Q" POP3Port="$P")"
expect "an SMTP host that does not resolve" 'ERROR 1122' \
  "$(run --admin --post Mail AddMailServer Name=other SMTP=no.such.host.invalid SMTPPort=25 \
     POP3=127.0.0.1 rw=Office)"
expect "a receive server that does not answer is saved" '[0-9]+' \
  "$(server "--admin --post" Name=quiet SMTPPort="$S" POP3Port="$Q")"

account() { run --user "$A" --post Mail SetUserAccount MailServerID="$ID" Name=alice "$@" \
  Mail=alice@x.test rw=Office; }
expect "the account's login is tested" '' "$(account Password=secret Code=)"
expect "a wrong password" 'ERROR 11102' "$(account Password=wrong Code=)"
code=$(run --user "$A" Mail GetCode)
expect "GetCode" '\*{15}|-{15}' "$code"
# The placeholder sent back in both fields keeps the password, which the
# login test then uses.
expect "the untouched field keeps the password" '' "$(account "Password=$code" "Code=$code")"
expect "another user's placeholder" 'ERROR 10104' "$(run --user "$A" Mail GetCode UID="$B")"
expect "for the administrator" '' "$(run --admin --user "$A" Mail GetCode UID="$B")"

# No file holds the password: not plain, base64 or hex, in bytes or UTF-16.
found=$("$python" - "$instance/qrv4v2" <<'PY'
import base64, os, sys
forms = [b"secret", base64.b64encode(b"secret")[:6], b"secret".hex().encode()]
forms += [f.decode().encode("utf-16-le") for f in list(forms)]
for top, _, files in os.walk(sys.argv[1]):
    for name in files:
        data = open(os.path.join(top, name), "rb").read()
        if any(f in data or f.upper() in data for f in forms):
            print(os.path.join(top, name))
PY
)
expect "no file holds the password" '' "$found"
finish
