#!/bin/sh
# The "Facility" commands through qrv4-invoke on a fresh instance, as the
# administrator: facilities and groups with the relation between them, the
# checks of names, ids, the administrator and the "Office" commit, and the
# CSV import.
# Usage: facility_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
office="$instance/qrv4v2/data/office.odb"

# A change as the administrator, from a page that writes "Office".
fac() { run --user "$A" --post --admin Facility "$@" rw=1; }
dump() { "$odbtool" dump "$office"; }
# The dump lines of one object.
object() { dump | awk -v id="$1" '$1 == "object" { show = ($2 == id) } show'; }
# The ids of the objects whose "Name" is the text, one a line.
named() {
  dump | awk -v value="\"$1\"" '$1 == "object" { id = $2 }
    $1 == "property" && $2 == "Name" && substr($0, index($0, "\"")) == value { print id }'
}
group_of() { object "$1" | awk '$1 == "relation" && $2 == "Group" { print $4 }'; }

expect "init made both lists" '2' "$(dump | grep -Ec '^    child Facilit(ies|yGroups) -> ' || true)"

R=$(fac Add Name=Room1 Memo=m GID=0)
expect "Add prints the new id" '[0-9]+' "$R"
expect "the facility" 'property Name = w?text "Room1" property Memo = w?text "m"' \
  "$(object "$R" | grep -o 'property .*' | paste -sd' ')"
expect "without a group" '' "$(group_of "$R")"
G=$(fac AddGroup Name=Rooms)
expect "AddGroup prints the new id" '[0-9]+' "$G"
expect "Modify" '' "$(fac Modify "ID=$R" Name=Room1 "GID=$G")"
expect "R belongs to G" "$G" "$(group_of "$R")"
expect "G lists R" "      member $R" "$(object "$G" | awk '$1 == "relation" { print $4 }' |
  while read -r list; do object "$list"; done | grep 'member')"
expect "Modify with the same group" '' "$(fac Modify "ID=$R" Name=Room1 Memo=m2 "GID=$G")"
expect "R still belongs to G" "$G" "$(group_of "$R")"
expect "GID 0 removes the group" '' "$(fac Modify "ID=$R" Name=Room1 GID=0; group_of "$R")"

before=$(dump)
expect "a blank name" 'ERROR 10204' "$(fac Add 'Name=  ')"
expect "an unknown facility" 'ERROR 501' "$(fac Modify ID=999 Name=X)"
expect "an unknown group" 'ERROR 501' "$(fac Modify "ID=$R" Name=Room2 GID=999)"
expect "Delete of an unknown id" '' "$(fac Delete ID=999)"
expect "without the administrator" 'ERROR 10104' \
  "$(run --user "$A" --post Facility Add Name=Room9 rw=1)"
expect "without writing Office" 'ERROR 403' "$(run --user "$A" --post --admin Facility Add Name=Room9)"
expect "nothing changed" "$before" "$(dump)"

dir="$instance/qrv4v2/file/Calendar"
mkdir -p "$dir"
fac Modify "ID=$R" Name=Room1 "GID=$G" >/dev/null
printf '%s\r\n' "$R,Room 1b,,new memo" '999,Beamer,Equipment,' ',Screen,Equipment,' ',   ,x,' \
  ',Desk,,' >"$dir/Facility"
expect "ImportCSV without the administrator" 'ERROR 10104' \
  "$(run --user "$A" --post Facility ImportCSV ItemName=0 rw=1)"
expect "the refused import keeps its file" 'kept' "$([ -f "$dir/Facility" ] && echo kept)"
expect "ImportCSV: one row refused" '1' "$(fac ImportCSV ItemName=0)"
expect "row 1 renamed R" "$R" "$(named 'Room 1b')"
expect "row 1 set the memo" 'property Memo = w?text "new memo"' "$(object "$R" | grep -o 'property Memo.*')"
expect "row 1 removed the group" '' "$(group_of "$R")"
E=$(named Equipment)
expect "one group Equipment" '[0-9]+' "$E"
beamer=$(named Beamer)
expect "Beamer is new, not 999" '[0-9]+' "$beamer"
[ "$beamer" != 999 ] || { echo "FAILED: the import used the id 999"; failures=$((failures + 1)); }
expect "Beamer and Screen in Equipment" "$E $E" "$(group_of "$beamer") $(group_of "$(named Screen)")"
expect "no group x" '' "$(named x)"
expect "Desk without a group" '' "$(group_of "$(named Desk)")"
expect "the imported file is removed" 'gone' "$([ -e "$dir/Facility" ] || echo gone)"

printf '%s\r\n' 'ID,Name,Group,Memo' '99999999999,Lamp,,' "$((R + 4294967296)),Chair,," \
  >"$dir/Facility"
expect "ItemName=1 skips the header" '0' "$(fac ImportCSV ItemName=1)"
expect "no facility named Name" '' "$(named Name)"
expect "an id past 32 bits adds a facility" '[0-9]+' "$(named Lamp)"
expect "an id that would wrap onto R adds one" '[0-9]+' "$(named Chair)"
expect "R keeps its name" "$R" "$(named 'Room 1b')"

expect "DeleteGroup" '' "$(fac DeleteGroup "GID=$E")"
expect "the group is gone" '' "$(named Equipment)"
expect "its facilities stay, without a group" "$beamer:" "$(named Beamer):$(group_of "$beamer")"
expect "Delete" '' "$(fac Delete "ID=$beamer")"
expect "Beamer is gone" '' "$(named Beamer)"

finish
