#!/bin/sh
# The board commands through qrv4-invoke as users of a fresh instance:
# posting, following up, who may delete and rule a board, the link rule,
# and deleting old messages as the administrator.
# Usage: message_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser ben Ben)
C=$(adduser cid Cid)
G=$("$odbtool" addgroup "$instance" Team ann ben | awk '$1 == "group" { print $2 }')
forum="$instance/qrv4v2/data/forum.odb"

# property ID NAME: the text of a stored property as the dump shows it.
property() {
  "$odbtool" dump "$forum" |
    awk -v id="$1" -v name="$2" '$1 == "object" { here = ($2 == id) }
      here && $1 == "property" && $2 == name { sub(/^[^"]*"/, ""); sub(/"$/, ""); print }'
}
# exists ID: whether the forum still holds the object.
exists() {
  "$odbtool" dump "$forum" | awk -v id="$1" '$1 == "object" && $2 == id { n++ } END { print n + 0 }'
}

M=$(run --user "$A" --post Message Send BC=1 GID=0 Subject=Hello Data=Body)
expect "Send prints the new message's id" '[0-9]+' "$M"
expect "the subject is stored" 'Hello' "$(property "$M" Subject)"
expect "Send without GID" 'ERROR 14805' "$(run --user "$A" --post Message Send BC=1 Subject=x)"

expect "B follows up" '' "$(run --user "$B" --post Message Follow BC=1 "MID=$M" Data=Reply)"
expect "B is M's modifier" 'Ben' "$(property "$M" Modifier)"
expect "an empty follow-up" 'ERROR 14804' \
  "$(run --user "$B" --post Message Follow BC=1 "MID=$M" 'Data=  ')"

expect "C may not delete A's message" 'ERROR 10103' \
  "$(run --user "$C" --post Message Delete BC=1 "MID=$M")"
expect "M stays" '1' "$(exists "$M")"
expect "A deletes it" '' "$(run --user "$A" --post Message Delete BC=1 "MID=$M")"
expect "M is gone" '0' "$(exists "$M")"

expect "A may not rule G's board" 'ERROR 10103' \
  "$(run --user "$A" --post Message SetFolderAccess "GID=$G" "$A=100")"
expect "the administrator may" '' \
  "$(run --user "$A" --admin --post Message SetFolderAccess "GID=$G" "$A=100")"
expect "C may not post there now" 'ERROR 10103' \
  "$(run --user "$C" --post Message Send BC=1 "GID=$G" Subject=x)"
P=$(run --user "$A" --post Message Send BC=1 "GID=$G" Subject=Team)
expect "A may" '[0-9]+' "$P"
expect "A, with full rights now, rules the board" '' \
  "$(run --user "$A" --post Message SetFolderAccess "GID=$G" "$A=100" "$B=30")"
expect "and B posts" '[0-9]+' "$(run --user "$B" --post Message Send BC=1 "GID=$G" Subject=Too)"

expect "a script address" 'ERROR 10201' \
  "$(run --user "$A" --post Message Send BC=1 GID=0 Subject=x 'URL=javascript:alert(1)')"
W=$(run --user "$A" --post Message Send BC=1 GID=0 Subject=Link 'URL=https://example.com/')
expect "a web address is kept" 'https://example.com/' "$(property "$W" URL)"

expect "DeleteAll of every board by a user" 'ERROR 10103' \
  "$(run --user "$A" --post Message DeleteAll BC=1 GID=-1 DeleteDate=da.2037.12.1)"
expect "and by the administrator" '3' \
  "$(run --user "$A" --admin --post Message DeleteAll BC=1 GID=-1 DeleteDate=da.2037.12.1)"
expect "an impossible date" 'ERROR 10401' \
  "$(run --user "$A" --admin --post Message DeleteAll BC=1 GID=-1 DeleteDate=da.2024.2.30)"
expect "a command name in lower case" '0' \
  "$(run --user "$A" --admin --post Message deleteall BC=1 GID=-1 DeleteDate=da.2037.12.1)"

finish
