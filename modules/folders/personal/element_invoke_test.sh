#!/bin/sh
# Memos, moves and deletions of elements, filters and the element search
# through qrv4-invoke as a user of a fresh instance; a page run through
# qrv4.exe takes the search object and lists what it finds.
# Usage: element_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
printf 'element-pass\n' >"$instance/password"
A=$("$odbtool" adduser "$instance" ann Ann --password-file "$instance/password" |
  awk '$1 == "user" { print $2 }')
personal="$instance/qrv4v2/data/personal/$A.odb"

# relation NAME [ID]: the object that the relation NAME (of object ID)
# leads to, as the dump of A's personal database shows it.
relation() {
  "$odbtool" dump "$personal" |
    awk -v id="${2:-}" -v name="$1" '$1 == "object" { here = (id == "" || $2 == id) }
      here && $1 == "relation" && $2 == name { print $4 }'
}
exists() { "$odbtool" dump "$personal" | awk -v id="$1" '$1 == "object" && $2 == id { print "yes" }'; }

E=$(run --user "$A" --post MyFolder AddMemo Subject=Hello Data=Body)
expect "AddMemo prints the memo's id" '[0-9]+' "$E"
inbox=$(relation Inbox)
expect "the memo is filed in Inbox" "$inbox" "$(relation Folder "$E")"
T=$(run --user "$A" --post MyFolder AddMemo FID=trash Subject=T)
trash=$(relation Trash)
expect "Trash is made" '[0-9]+' "$trash"
expect "FID=trash files into Trash" "$trash" "$(relation Folder "$T")"
expect "an empty subject" 'ERROR 10204' "$(run --user "$A" --post MyFolder AddMemo Subject=)"
expect "a folder named by another text" 'ERROR 501' \
  "$(run --user "$A" --post MyFolder MoveElements PID=Junk "EID=$E")"
expect "an element id that is a folder" 'ERROR 501' \
  "$(run --user "$A" --post MyFolder MoveElements PID=Trash "EID=$inbox")"

E2=$(run --user "$A" --post MyFolder AddMemo Subject=Second)
expect "DeleteElements in Inbox" '' \
  "$(run --user "$A" --post MyFolder DeleteElements FID=Inbox "EID=$E" "EID=$E2")"
expect "moves the first to Trash" "$trash" "$(relation Folder "$E")"
expect "and the second" "$trash" "$(relation Folder "$E2")"
expect "DeleteElements in Trash" '' \
  "$(run --user "$A" --post MyFolder DeleteElements FID=Trash "EID=$E" "EID=$E2")"
expect "deletes the first" '' "$(exists "$E")"
expect "and the second" '' "$(exists "$E2")"
expect "the other memo in Trash stays" 'yes' "$(exists "$T")"

F=$(run --user "$A" --post MyFolder AddFilter FID=0 Name=Boss Subject=Q3 SubjectExpr=CO Mail=1)
expect "AddFilter prints the filter's id" '[0-9]+' "$F"
boss=$(relation Folder "$F")
expect "the filter files into a new folder" '[0-9]+' "$boss"
expect "named Boss" '.*Boss.*' "$("$odbtool" get "$personal" "$boss" Name)"
expect "neither Mail nor Message" 'ERROR 10204' \
  "$(run --user "$A" --post MyFolder AddFilter FID=0 Name=X)"
expect "a filter without FID" 'ERROR 10204' "$(run --user "$A" --post MyFolder AddFilter Name=X Mail=1)"
expect "ModifyFilter with FID -1" 'ERROR 10204' \
  "$(run --user "$A" --post MyFolder ModifyFilter FID=-1 "ID=$F" Name=X Mail=1)"
expect "DeleteFilter" '' "$(run --user "$A" --post MyFolder DeleteFilter "ID=$F")"
expect "the filter is gone" '' "$(exists "$F")"

H=$(run --user "$A" --post MyFolder AddMemo Subject=Hello Data=again)
run --user "$A" --post MyFolder AddMemo Subject=Other >/dev/null
mkdir -p "$instance/qrv4v2/page"
cat >"$instance/qrv4v2/page/SearchCheck.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><title>Search</title></head><body>
'set $folders = $Command.MyFolder
'set $search = $folders.GetSearch
'$search.MM = 1
'$search.SearchItems.Add "SB"
'$search.SearchText = Hello
<p>size $search.Size</p>
'for each $element in $search
<p>found $element.id $element.Subject</p>
'next
</body></html>
PAGE
listed=$(page_paragraphs "$qrv4" SearchCheck "_System=Login&_Login=1&_ID=$A&Password=element-pass")
expect "the page finds the one Hello memo" "size 1;found $H Hello;" "$listed"

expect "DeleteAllTrashElements elsewhere" '' \
  "$(run --user "$A" --post MyFolder DeleteAllTrashElements FID=Inbox)"
expect "keeps Trash" 'yes' "$(exists "$T")"
expect "DeleteAllTrashElements" '' "$(run --user "$A" --post MyFolder DeleteAllTrashElements FID=Trash)"
expect "empties Trash" '' "$(exists "$T")"
expect "nobody logged in" 'ERROR 501' "$(run --post MyFolder AddMemo Subject=x)"

finish
