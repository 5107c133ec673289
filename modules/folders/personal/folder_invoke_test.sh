#!/bin/sh
# The personal folder commands through qrv4-invoke as a user of a fresh
# instance: adding, moving and deleting folders with their refusals, and the
# subscriptions, which a page run through qrv4.exe lists.
# Usage: folder_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
printf 'folder-pass\n' >"$instance/password"
A=$("$odbtool" adduser "$instance" ann Ann --password-file "$instance/password" |
  awk '$1 == "user" { print $2 }')
personal="$instance/qrv4v2/data/personal/$A.odb"

W=$(run --user "$A" --post MyFolder Add Name=Work Memo=m)
expect "Add prints the new folder's id" '[0-9]+' "$W"
S=$(run --user "$A" --post MyFolder Add Name=Sub "PID=$W")
expect "Add below it" '[0-9]+' "$S"
records=$("$odbtool" dump "$personal" | grep -c 'class MyFolder ' || true)
expect "the dump shows Root, Work and Sub" '3' "$records"
expect "Work's name is stored" '.*Work.*' "$("$odbtool" get "$personal" "$W" Name)"

expect "a move below its own child" 'ERROR 501' \
  "$(run --user "$A" --post MyFolder Modify "FID=$W" Name=Work "PID=$S")"
expect "a blank name" 'ERROR 10204' "$(run --user "$A" --post MyFolder Add 'Name=   ')"
expect "an unknown parent" 'ERROR 501' "$(run --user "$A" --post MyFolder Add Name=X PID=99999)"
Y=$(run --user "$A" --post MyFolder Add Name=Y PID=Inbox)
expect "a parent named by text" '[0-9]+' "$Y"

# relation NAME [ID]: the object that the relation NAME (of object ID)
# leads to, as the dump of A's personal database shows it.
relation() {
  "$odbtool" dump "$personal" |
    awk -v id="${2:-}" -v name="$1" '$1 == "object" { here = (id == "" || $2 == id) }
      here && $1 == "relation" && $2 == name { print $4 }'
}
R=$(relation Root)
expect "the cabinet leads to Root" '[0-9]+' "$R"
expect "Y went below Root" "$R" "$(relation Parent "$Y")"

# A page lists the subscriptions and the named folders' paths, as the user
# sees them once logged in.
mkdir -p "$instance/qrv4v2/page"
cat >"$instance/qrv4v2/page/FolderCheck.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><title>Folders</title></head><body>
'for each $key in $Personal.Cabinet.Subscribe
<p>subscribed $key</p>
'next
'for each $folder in $Personal.Cabinet.Folders
'if $folder.Name
<p>folder $_folder.Path</p>
'endif
'next
</body></html>
PAGE
check_page() { page_paragraphs "$qrv4" FolderCheck "_System=Login&_Login=1&_ID=$A&Password=folder-pass"; }
paths="folder Work;folder Work &gt; Sub;folder Y;"
fixed="subscribed inbox;subscribed sent;subscribed trash;"
expect "the page before Subscribe" \
  "${fixed}subscribed $W;subscribed $S;subscribed $Y;$paths" "$(check_page)"

expect "Subscribe" '' "$(run --user "$A" --post MyFolder Subscribe FID=inbox "FID=$W")"
expect "the set is inbox and Work" "subscribed inbox;subscribed $W;$paths" "$(check_page)"

expect "Delete" '' "$(run --user "$A" --post MyFolder Delete "FID=$W")"
expect "Work and Sub are gone" "subscribed inbox;subscribed $W;folder Y;" "$(check_page)"
records=$("$odbtool" dump "$personal" | grep -c 'class MyFolder ' || true)
expect "the dump shows Root and Y" '2' "$records"

expect "a command name in lower case" '[0-9]+' "$(run --user "$A" --post MyFolder add Name=Z)"
expect "an unknown command prints nothing" '' "$(run --user "$A" --post MyFolder NoSuchCommand)"
expect "nobody logged in" 'ERROR 501' "$(run --post MyFolder Add Name=Nobody)"

finish
