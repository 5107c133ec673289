#!/bin/sh
# Private messages through qrv4-invoke as users of a fresh instance:
# sending, fetching into the folders and through a filter, who may add
# receivers, the writer's deletion reaching the receiver; pages run through
# qrv4.exe walk the top page's lists of the "Personal" commands.
# Usage: private_message_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
printf 'message-pass\n' >"$instance/password"
# user ACCOUNT NAME: a user who can sign in with the password above.
user() {
  "$odbtool" adduser "$instance" "$1" "$2" --password-file "$instance/password" |
    awk '$1 == "user" { print $2 }'
}
A=$(user ann Ann)
B=$(user ben Ben)
C=$(user cid Cid)
personal_b="$instance/qrv4v2/data/personal/$B.odb"

# element MID: the id of B's element of the message, if any.
element() {
  "$odbtool" dump "$personal_b" |
    awk -v mid="$1" '$1 == "object" { id = $2 }
      $1 == "property" && $2 == "EID" && $NF == "\"" mid "\"" { print id }'
}
# relation NAME [ID]: where the relation NAME (of object ID) of B's
# personal database leads.
relation() {
  "$odbtool" dump "$personal_b" |
    awk -v id="${2:-}" -v name="$1" '$1 == "object" { here = (id == "" || $2 == id) }
      here && $1 == "relation" && $2 == name { print $4 }'
}

P=$(run --user "$A" --post Message Send Subject=Hi Data=x "UID=$B" UID=99999)
expect "Send prints the message's id" '[0-9]+' "$P"
expect "nobody who exists" 'ERROR 14801' \
  "$(run --user "$A" --post Message Send Subject=Hi Data=x UID=99999)"

expect "B fetches" '' "$(run --user "$B" --post Message Receive)"
E=$(element "$P")
expect "B has an element of P" '[0-9]+' "$E"
expect "filed in B's Inbox" "$(relation Inbox)" "$(relation Folder "$E")"

F=$(run --user "$B" --post MyFolder AddFilter FID=0 Name=FromA From=Ann Message=1)
expect "B adds a filter" '[0-9]+' "$F"
Q=$(run --user "$A" --post Message Send Subject=Again Data=y "UID=$B")
run --user "$B" --post Message Receive >/dev/null
expect "the second message lands in the filter's folder" "$(relation Folder "$F")" \
  "$(relation Folder "$(element "$Q")")"

expect "C may not add receivers" 'ERROR 10103' \
  "$(run --user "$C" --post Message AddReceiver "MID=$P" "UID=$C")"

mkdir -p "$instance/qrv4v2/page"
cat >"$instance/qrv4v2/page/TopPageCheck.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><title>Top</title></head><body>
'set $settings = $Command.Personal
'set $list = $settings.GetPrivateMessages
'for each $element in $list
<p>private $element.EID</p>
'next
'set $list = $settings.GetPublicMessages
'for each $post in $list
<p>public $post.id $post.GID</p>
'next
</body></html>
PAGE
login() { printf '_System=Login&_Login=1&_ID=%s&Password=message-pass' "$1"; }
# Both may carry the same second; either order is the merge's.
both="(private $Q;private $P;|private $P;private $Q;)"
expect "B's top page lists both unread messages" "$both" \
  "$(page_paragraphs "$qrv4" TopPageCheck "$(login "$B")")"

N=$(run --user "$A" --post Message Send BC=1 GID=0 Subject=Board Data=z)
expect "A posts on the office's board" '[0-9]+' "$N"
expect "B's top page lists the post" "${both}public $N 0;" \
  "$(page_paragraphs "$qrv4" TopPageCheck "$(login "$B")")"
expect "A's does not list A's own post" '' \
  "$(page_paragraphs "$qrv4" TopPageCheck "$(login "$A")")"

expect "A deletes P" '' "$(run --user "$A" --post Message Delete "MID=$P")"
expect "B keeps the element until the next fetch" "$E" "$(element "$P")"
run --user "$B" --post Message Receive >/dev/null
expect "B's next fetch removes it" '' "$(element "$P")"
expect "B's other message stays" '[0-9]+' "$(element "$Q")"

finish
