#!/bin/sh
# Sending through qrv4-invoke against aiosmtpd (which keeps every message
# with its envelope) and one private dovecot: a mail with a draft file, the
# user's card and a blind copy as an independent reader sees it, the sent
# copy, the refusals, a forwarded PDF and its draft copy, a Title that
# tries to name another sender, the card read by libical and by vobject,
# and the schedule's memo mail.
# Usage: mail_send_invoke_test.sh ODBTOOL QRV4_INVOKE VOBJECT_DUMP
set -u
odbtool=$1
invoke=$2
vcard_dump=${3:-}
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
ports=$("$mail/dovecot_server.sh" start "$work/dovecot" alice:secret bob:secret) ||
  { echo "FAILED: no dovecot"; exit 1; }
set -- $ports
P=$1
# A loopback port nobody listens on.
Q=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
A=$(adduser ann "Ann Lee")
B=$(adduser bob Bob)
office_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/office\.odb$')
personal_db="$instance/qrv4v2/data/personal/$A.odb"
dump() { "$odbtool" dump "$personal_db"; }

ID=$(run --admin --post Mail AddMailServer Name=local SMTP=127.0.0.1 SMTPPort="$S" \
  POP3=127.0.0.1 POP3Port="$P" rw=Office)
expect "the server entry" '[0-9]+' "$ID"
limits() { run --admin --post Mail SetMailLimit UserLimit="$1" ReceiveLimit=1024 SendLimit="$2" rw=Office; }
expect "the limits" '' "$(limits 0 512)"
expect "the office's card fields" '' "$(run --admin --post System SetCompanyInformation \
  Name=Velkar Yomi=Berukaa URL=http://velkar.test/ Tel=03-1111 Fax=03-2222 rw=Office)"
expect "A's account" '' "$(run --user "$A" --post Mail SetUserAccount MailServerID="$ID" \
  Name=alice Password=secret Code= Mail=a@x.test rw=Office)"
expect "B's account" '' "$(run --user "$B" --post Mail SetUserAccount MailServerID="$ID" \
  Name=bob Password=secret Code= Mail=b@y.test rw=Office)"
sending() { run --user "$A" --post Mail SetUserSending Title="$1" SendCard=1 SaveFiles=1; }
expect "A's sending settings" '' "$(sending "Ann of Sales")"

send() { run --user "$A" --post Mail Send "$@"; }
# The newest message the SMTP server kept, and its envelope.
last() { ls "$work/smtp/"*.eml | tail -1; }
envelope() { cat "$(last | sed 's/\.eml$/.envelope/')"; }
kept() { ls "$work/smtp/"*.eml 2>/dev/null | wc -l; }
seen() { "$python" "$mail/check_eml.py" --type-names "$(last)"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }
# The address of the newest message's From header as Python reads it.
from_address() {
  "$python" -c 'import email, email.policy, email.utils, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.compat32)
print(email.utils.parseaddr(m["From"])[1])' "$(last)"
}

# --- a mail with a draft file, the card and a blind copy ----------------------
"$python" -c 'import os, sys
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + os.urandom(3000))' "$work/logo.png"
SLOT=$(run --user "$A" --post --file File="$work/logo.png" Personal AttachFile)
expect "the draft file" '[0-9]+' "$SLOT"
expect "Send prints nothing" '' \
  "$(send To=b@y.test BCC=d@w.test Subject=テスト Data=Hello File="$SLOT")"
first=$(last)
expect "the subject" 'Subject: テスト' "$(seen | grep '^Subject: ')"
expect "the sender with its Title" 'From: "Ann of Sales" <a@x.test>' "$(grep '^From: ' "$first" | tr -d '\r')"
expect "the draft file, byte for byte" "part [0-9]+ image/png name=logo.png type-name=logo.png sha256=$(sha "$work/logo.png")" \
  "$(seen | grep 'name=logo.png')"
expect "the user's card" 'part [0-9]+ text/x-vcard name=user.vcf type-name=user.vcf sha256=.*' "$(seen | grep 'name=user.vcf')"
# Only the header counts: a line of the random image's base64 may begin so.
expect "no Bcc header" '0' "$(sed '/^\r\{0,1\}$/q' "$first" | grep -ci '^bcc:')"
expect "the envelope: A, then b and the blind copy" 'a@x.test b@y.test d@w.test' "$(envelope | xargs)"

# The sent copy in Sent, with its size: the body and the kept file.
copy=$(dump | awk '$1 == "object" && $6 == "SentMail" { print $2; exit }')
sent_folder=$(dump | awk '$1 == "relation" && $2 == "Sent" { print $4; exit }')
expect "the copy is filed in Sent" "$sent_folder" \
  "$(object "$copy" | awk '$1 == "relation" && $2 == "Folder" { print $4 }')"
expect "the copy's Size" "$((5 + $(wc -c <"$work/logo.png")))" "$(property "$copy" Size)"
expect "the copy keeps the blind copy" 'd@w.test' "$(property "$copy" BCC)"

# --- a file name beyond ASCII, named by both headers ---------------------------
cp "$work/logo.png" "$work/報告書①.png"
SLOT=$(run --user "$A" --post --file File="$work/報告書①.png" Personal AttachFile)
expect "Send with the named file prints nothing" '' "$(send To=b@y.test Subject=name Data=x File="$SLOT")"
expect "the name in the disposition and the type, as Python reads them" \
  "part [0-9]+ image/png name=報告書①.png type-name=報告書①.png sha256=$(sha "$work/logo.png")" \
  "$(seen | grep 'image/png')"
expect "the type names it with name=, never file=" '0' "$(grep -c 'file=\"' "$(last)")"

# --- the card, as libical and vobject read it -------------------------------------
"$python" -c 'import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
for part in m.walk():
    if part.get_filename() == "user.vcf":
        open(sys.argv[2], "wb").write(part.get_payload(decode=True))' "$first" "$work/user.vcf"
if [ -n "$vcard_dump" ]; then
  cards=$("$vcard_dump" "$work/user.vcf")
  expect "libical: the name" 'FN=Ann Lee' "$(printf '%s\n' "$cards" | grep '^FN=')"
  expect "libical: the mail addresses" 'EMAIL=a@x.test' "$(printf '%s\n' "$cards" | grep '^EMAIL=' | head -1)"
  expect "libical: the company" 'ORG.ORGNAME=Velkar' "$(printf '%s\n' "$cards" | grep '^ORG\.ORGNAME=')"
  expect "libical: the work phone" 'TEL=03-1111' "$(printf '%s\n' "$cards" | grep '^TEL=')"
else
  expect "libical's vCard reader is built" 'built' 'missing'
fi
expect "vobject" 'Ann Lee,a@x.test,Velkar,03-1111' "$("$python" -c 'import sys, vobject
card = vobject.readOne(open(sys.argv[1]).read())
print(",".join([card.fn.value, card.email.value, ";".join(card.org.value), card.tel.value]))' \
  "$work/user.vcf" 2>&1)"

# --- refusals -------------------------------------------------------------------------
before=$(kept)
expect "only blind copies" 'ERROR 14703' "$(send BCC=d@w.test Subject=s Data=d)"
limits 0 1 >/dev/null
expect "a 2 KB body over a 1 KB limit" 'ERROR 14704' \
  "$(send To=b@y.test Subject=s Data="$(printf '%2048s' x)")"
limits 1 512 >/dev/null
mail_object=$(dump | awk '$1 == "object" { id = $2 } $1 == "property" && $2 == "SentSize" { print id; exit }')
"$odbtool" set "$personal_db" "$mail_object" ReceptSize 2000000 >/dev/null
expect "the quota used up" 'ERROR 14706' "$(send To=b@y.test Subject=s Data=d)"
"$odbtool" set "$personal_db" "$mail_object" ReceptSize 0 >/dev/null
limits 0 512 >/dev/null
"$odbtool" set "$office_db" "$ID" SMTPPort "$Q" >/dev/null
expect "nothing listens at the SMTP port" 'ERROR 1112' "$(send To=b@y.test Subject=s Data=d)"
"$odbtool" set "$office_db" "$ID" SMTPPort "$S" >/dev/null
expect "no refusal sent anything" "$before" "$(kept)"

# --- forwarding a received PDF --------------------------------------------------------
"$python" - "$work/dovecot/mail/alice/new" "$work/doc.pdf" <<'PY'
import base64, os, sys
pdf = b"%PDF-1.4\n" + os.urandom(4000) + b"\n%%EOF\n"
open(sys.argv[2], "wb").write(pdf)
encoded = base64.encodebytes(pdf).replace(b"\n", b"\r\n")
message = (b"From: Carol <c@z.test>\r\nTo: a@x.test\r\nSubject: The report\r\n"
           b"Message-ID: <pdf.1@z.test>\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\n"
           b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           b"--b1\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
           b"--b1\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\n"
           b"Content-Transfer-Encoding: base64\r\n"
           b"Content-Disposition: attachment; filename=\"doc.pdf\"\r\n\r\n"
           + encoded +
           b"--b1\r\nContent-Type: text/plain; charset=iso-8859-1; name=\"note.txt\"\r\n"
           b"Content-Transfer-Encoding: quoted-printable\r\n"
           b"Content-Disposition: attachment; filename=\"note.txt\"\r\n\r\ncaf=E9\r\n"
           b"--b1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
           b"Content-Disposition: attachment;\r\n filename*0*=utf-8''%E5%9B%B3;\r\n filename*1=\".png\"\r\n"
           b"\r\niVBORw0KGgo=\r\n"
           b"--b1\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           b"JVBERi0xLjQK\r\n"
           b"--b1--\r\n")
tmp = os.path.join(sys.argv[1], "..", "tmp", "1000000001.M1P1.test")
open(tmp, "wb").write(message)
os.rename(tmp, os.path.join(sys.argv[1], "1000000001.M1P1.test"))
PY
[ "$(id -u)" -ne 0 ] || chown nobody "$work/dovecot/mail/alice/new/"*
expect "Receive" '' "$(run --user "$A" --post Mail Receive)"
M=$(dump | awk '$1 == "object" && $6 == "Mail" { print $2; exit }')
expect "the received mail" '[0-9]+' "$M"
expect "Send with Forward" '' "$(send To=c@z.test Subject="Fwd: report" Data=see Forward="$M")"
expect "the PDF arrives byte for byte" \
  "part [0-9]+ application/pdf name=doc.pdf type-name=doc.pdf sha256=$(sha "$work/doc.pdf")" "$(seen | grep 'name=doc.pdf')"
expect "a name in continuations is forwarded whole" 'image/png name=図.png' "$(seen | grep -o 'image/png name=[^ ]*')"
expect "a part without a name is forwarded named after its type" 'application/pdf name=attachment.pdf' \
  "$(seen | grep -o 'application/pdf name=attachment.pdf')"
expect "a forwarded text names the charset it was decoded into" 'café' "$("$python" -c 'import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
print([p.get_content().strip() for p in m.walk() if p.get_filename() == "note.txt"][0])' "$(last)")"
IDS=$(run --user "$A" --post Mail GetForwardFiles "$M" | awk '{ print $2 }')
draft=$(object "$IDS" | awk '$1 == "value" { gsub("\"", "", $3); print $3; exit }')
expect "GetForwardFiles makes a draft file" '[0-9]+' "$draft"
expect "the draft file holds the PDF" 'same' \
  "$(cmp -s "$work/doc.pdf" "$instance/qrv4v2/file/Personal/$A/$draft" && echo same)"
expect "GetForwardFiles of no mail" '' "$(run --user "$A" --post Mail GetForwardFiles "$copy")"

# --- a Title that names another address ------------------------------------------------
sending 'x" <boss@corp.test>' >/dev/null
expect "Send with that Title" '' "$(send To=b@y.test Subject=t Data=d)"
expect "the envelope sender is A" 'a@x.test' "$(envelope | head -1)"
expect "the From address is A" 'a@x.test' "$(from_address)"

# --- the schedule's memo mail -------------------------------------------------------------
expect "B forwards memos" '' "$(run --user "$B" --post Calendar SetUserMemoForward \
  MemoForward=1 MemoForwardType=Other MemoForwardAddress=x@y.test)"
before=$(kept)
expect "A takes a memo for B" '' "$(run --user "$A" --post Calendar EntryMemo ID="$B" \
  Whom=Oda Request=お電話ください Title=Phone TitleWhom=called Memo=Urgent TitleMemo=Memo)"
expect "the memo was mailed" "$((before + 1))" "$(kept)"
expect "its envelope: from B to the address" 'b@y.test x@y.test' "$(envelope | xargs)"
expect "its From is B" 'b@y.test' "$(from_address)"
expect "its subject" 'Subject: Phone : Oda called' "$(seen | grep '^Subject: ')"
memo_body=$("$python" -c 'import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
print(m.get_content())' "$(last)")
expect "its body, whole" '.*Oda called お電話ください Memo : Urgent' "$(printf '%s\n' "$memo_body" | tr -s ' \r\n' '   ' | sed 's/ $//')"
expect "its body, once" '1' "$(printf '%s\n' "$memo_body" | grep -c 'Urgent')"
expect "the day and the time of day" ' : .*[0-9]{4} [0-9]{2}:[0-9]{2} [AP]M' "$(printf '%s\n' "$memo_body" | head -1 | tr -d '\r')"
expect "the request on a line of its own" 'お電話ください' "$(printf '%s\n' "$memo_body" | grep 'お電話' | tr -d '\r')"

finish
