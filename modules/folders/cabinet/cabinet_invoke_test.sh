#!/bin/sh
# The cabinet's folder commands through qrv4-invoke as users of a fresh
# instance: adding and reading folders, the small conversions, private
# cabinets and group trees with their rights, access lists far up the tree,
# a refused move, and the private cabinets the user administration makes
# and renames.
# Usage: cabinet_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
data="$instance/qrv4v2/data"
office="$data/office.odb"
cabinet="$data/cabinet.odb"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
G=$("$odbtool" addgroup "$instance" Sales ann | awk '$1 == "group" { print $2 }')
"$odbtool" set "$office" "$A" Yomi Annie >/dev/null
# file USER COMMAND WORDS...: the File command posted as that user.
file() {
  who=$1
  shift
  run --user "$who" --post File "$@"
}
# parent ID: the folder that the cabinet's dump names as ID's parent.
parent() {
  "$odbtool" dump "$cabinet" |
    awk -v id="$1" '$1 == "object" { here = ($2 == id) } here && $1 == "relation" && $2 == "Parent" { print $4 }'
}

R=$(file "$A" AddFolder Name=Reports)
expect "AddFolder prints the new folder" '[0-9]+' "$R"
expect "GetFolder hands it out" "object $R" "$(run --user "$A" File GetFolder "FID=$R")"
expect "a blank name" 'ERROR 10204' "$(file "$A" AddFolder 'Name=  ')"
expect "a group number" '12' "$(run File ConvertGroupID --arg G12)"
expect "a small g is no group" '' "$(run File ConvertGroupID --arg g12)"
expect "kilobytes round up" '2' "$(run File GetSizeKB --arg 1025)"
expect "a command name in lower case" '1' "$(run File getsizekb --arg 1)"

P=$(file "$A" AddPrivateFolder rw=1)
expect "AddPrivateFolder prints the cabinet" '[0-9]+' "$P"
expect "named after the reading" 'Annie \(private\)' "$("$odbtool" get "$cabinet" "$P" Name)"
expect "owned by A" "$A" "$("$odbtool" get "$cabinet" "$P" Private)"
expect "without rw=1 Office would not keep it" 'ERROR 403' "$(file "$B" AddPrivateFolder)"
expect "B in A's private cabinet" 'ERROR 10103' "$(file "$B" AddFolder "FID=$P" Name=x)"
expect "A in A's private cabinet" '[0-9]+' "$(file "$A" AddFolder "FID=$P" Name=x)"
expect "B in the group's tree" 'ERROR 10103' "$(file "$B" AddFolder "GID=$G" Name=x)"
expect "A in the group's tree" '[0-9]+' "$(file "$A" AddFolder "GID=$G" Name=x)"

expect "A's access list on Reports" '' "$(file "$A" SetFolderAccess "FID=$R" "$A=100")"
deep=$R
for level in 1 2 3 4 5 6 7 8 9 10 11 12; do
  deep=$(file "$A" AddFolder "FID=$deep" "Name=L$level")
done
expect "twelve levels down" '[0-9]+' "$deep"
expect "B thirteen steps below the list" 'ERROR 10103' "$(file "$B" AddFolder "FID=$deep" Name=x)"
expect "A there" '[0-9]+' "$(file "$A" AddFolder "FID=$deep" Name=x)"
expect "B changes the list" 'ERROR 10103' "$(file "$B" SetFolderAccess "FID=$R" "$B=100")"

C=$(file "$A" AddFolder "FID=$R" Name=child)
GC=$(file "$A" AddFolder "FID=$C" Name=grand)
expect "a move below its own grandchild" 'ERROR 10103' \
  "$(file "$A" ModifyFolder "FID=$C" "PID=$GC" Name=c)"
expect "the parent is unchanged" "$R" "$(parent "$C")"
expect "the name is unchanged" 'child' "$("$odbtool" get "$cabinet" "$C" Name)"
expect "an empty PID keeps the place" '' "$(file "$A" ModifyFolder "FID=$C" PID= Name=c)"
expect "and keeps its parent" "$R" "$(parent "$C")"
expect "renamed" 'c' "$("$odbtool" get "$cabinet" "$C" Name)"

# The user administration makes the private cabinet of a new user and
# renames it with the reading.
admin() { run --user "$A" --admin --post User "$@" rw=1; }
D=$(admin Add 'Name=Dana Doe' Yomi=Dana Account=dana Password=pw1 Retype=pw1)
expect "User Add prints the user" '[0-9]+' "$D"
config=$("$odbtool" dump "$office" |
  awk -v id="$D" '$1 == "object" { here = ($2 == id) } here && $1 == "child" && $2 == "Config" { print $4 }')
DP=$("$odbtool" get "$office" "$config" PrivateCabinet)
expect "the user's private cabinet" '[0-9]+' "$DP"
expect "named after the reading" 'Dana \(private\)' "$("$odbtool" get "$cabinet" "$DP" Name)"
expect "owned by the user" "$D" "$("$odbtool" get "$cabinet" "$DP" Private)"
expect "a new reading" '' "$(admin Modify "ID=$D" 'Name=Dana Doe' Yomi=Danielle Account=dana \
  'Password=***************' 'Retype=---------------')"
expect "renames it" 'Danielle \(private\)' "$("$odbtool" get "$cabinet" "$DP" Name)"

finish
