#!/bin/sh
# Personal settings through qrv4-invoke as users of a fresh instance: zone,
# personal groups, the header and start menus with their pictures, and
# draft attachments.
# Usage: personal_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
office="$instance/qrv4v2/data/office.odb"
personal="$instance/qrv4v2/data/personal/$A.odb"
as_a() { run --user "$A" --post Personal "$@"; }
# block OBJECT DUMP: the lines of one object of a dump.
block() { printf '%s\n' "$2" | sed -n "/^  object $1 /,/^  object/p"; }

expect "ModifyUser" '' "$(as_a ModifyUser UserTimezone=JST-9 FirstGID=0 rw=1)"
expect "GetTimezone of A" 'JST-9' "$(as_a GetTimezone)"
expect "GetTimezone of B" 'UTC0' "$(run --user "$B" Personal GetTimezone)"

MG=$(as_a AddGroup Name=Team "UID=$B" UID=99999 Top=1 rw=1)
expect "AddGroup prints the group" '[0-9]+' "$MG"
dump=$("$odbtool" dump "$office")
expect "A's primary group is the new group" '1' "$(block "$A" "$dump" | grep -c "relation Group -> $MG")"
users=$(block "$MG" "$dump" | sed -n 's/.*relation Users -> \([0-9]*\).*/\1/p')
expect "B is the only member" "[[:space:]]*member $B" "$(block "$users" "$dump" | grep 'member')"
expect "a blank group name" 'ERROR 10204' "$(as_a AddGroup 'Name= ' rw=1)"
expect "a group without a user" 'ERROR 10102' "$(run --post Personal AddGroup Name=X rw=1)"

as_a PersonalConfig >/dev/null
pdump=$("$odbtool" dump "$personal")
menus=$(printf '%s\n' "$pdump" | sed -n 's/.*child HeaderMenus -> \([0-9]*\).*/\1/p')
expect "ten header entries" '10' "$(block "$menus" "$pdump" | grep -c 'member')"
first=$(block "$menus" "$pdump" | sed -n 's/.*member \([0-9]*\).*/\1/p' | head -n 1)
expect "a module entry without a caption" 'System,MyFolderIndex,0' \
  "$(block "$first" "$pdump" | awk -F'"' '/property Type/ { t = $2 } /property Module/ { m = $2 }
     /property Name/ { n = 1 } END { print t "," m "," n + 0 }')"
S=$(as_a AddHeaderMenu MenuType=sEpArAtOr)
expect "a separator" 'Separator' "$("$odbtool" get "$personal" "$S" Type)"
expect "a module start entry without a caption" 'ERROR 10204' \
  "$(as_a AddStartMenu MenuType=System Module=CalendarWeek)"
L=$(as_a AddStartMenu Name=Wiki URL=http://wiki/)
expect "a module change of a link entry" 'ERROR 501' \
  "$(as_a ModifyStartMenu MenuType=System "ID=$L" Module=X ModuleName=X)"
as_a InitMenu >/dev/null
pdump=$("$odbtool" dump "$personal")
menus=$(printf '%s\n' "$pdump" | sed -n 's/.*child HeaderMenus -> \([0-9]*\).*/\1/p')
expect "InitMenu restores the ten" '10' "$(block "$menus" "$pdump" | grep -c 'member')"

files=$(mktemp -d)
printf 'PNG' >"$files/p.png"
printf 'text' >"$files/a.txt"
P=$(run --user "$A" --admin --post --file "ImageFile=$files/p.png" System AddStartMenu Name=Pic URL=/x rw=1)
expect "a start entry with a picture" '[0-9]+' "$P"
expect "the picture is stored" 'PNG' "$(cat "$instance/qrv4v2/file/Office/$P")"
expect "InitStartMenu" '' "$(run --user "$A" --admin --post System InitStartMenu rw=1)"
expect "the picture is gone" 'no' "$([ -e "$instance/qrv4v2/file/Office/$P" ] && echo yes || echo no)"
dump=$("$odbtool" dump "$office")
starts=$(printf '%s\n' "$dump" | sed -n 's/.*child StartMenus -> \([0-9]*\).*/\1/p')
expect "ten module entries" '10' "$(block "$starts" "$dump" | grep -c 'member')"
expect "without the administrator" 'ERROR LoginAdmin' "$(run --user "$A" --post System InitStartMenu rw=1)"

for n in 1 2 3; do
  run --user "$A" --post --file "File=$files/a.txt" Personal AttachFile >/dev/null
done
expect "three slots" '3' "$(ls "$instance/qrv4v2/file/Personal/$A" | wc -l)"
rm -rf "$files"

finish
