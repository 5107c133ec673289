#!/bin/sh
# The address book's item, fixed-field and manager commands through
# qrv4-invoke as the users of a fresh instance: M manages, A does not once
# the manager list is set.
# Usage: address_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
data=$(ls -d "$instance"/qrv4v2/data)
address_db=$(ls "$data"/* | grep -i '/address\.odb$')
office_db=$(ls "$data"/* | grep -i '/office\.odb$')
menu='Gold
Silver
Bronze
'

expect "AddPersonItem prints the item's id" '[0-9]+' \
  "$(run --user "$A" --post Address AddPersonItem Name=Hobby Type=Text)"
RANK=$(run --user "$A" --post Address addcompanyitem Name=Rank Type=Select "Menu=$menu")
expect "addcompanyitem in lower case prints the item's id" '[0-9]+' "$RANK"
expect "the item keeps its menu" '1' \
  "$("$odbtool" dump "$address_db" | grep -A3 "^  object $RANK " | grep -c 'child Menu' || true)"
expect "a blank name" 'ERROR 10204' "$(run --user "$A" --post Address AddPersonItem 'Name= ' Type=Text)"

expect "AddUserItem in a request that does not write the office" 'ERROR 502' \
  "$(run --user "$A" --post Address AddUserItem Name=Lost Type=Text)"
ROOM=$(run --user "$A" --post Address AddUserItem Name=Room Type=Text rw=Office)
expect "AddUserItem prints the item's id" '[0-9]+' "$ROOM"
expect "the office keeps it under Config, UserList, Items" '1' \
  "$("$odbtool" dump "$office_db" | awk '
     /child Config/ { config = 1 } config && /child UserList/ { list = 1 }
     list && /child Items/ { items = 1 } items && /"Room"/ { found = 1 }
     END { print found + 0 }')"

expect "ModifyCompanyFixedItem" '' \
  "$(run --user "$M" --post Address ModifyCompanyFixedItem Item=Sign Serial=1 Order=6)"
# The lines of the object "Sign" names (the dump lists Items values too).
sign=$("$odbtool" dump "$address_db" |
  awk '/child Sign ->/ { id = $4 } $1 == "object" { show = (id != "" && $2 == id) } show')
expect "the sign keeps Order 6" '1' "$(printf '%s\n' "$sign" | grep -c 'Order = int "6"' || true)"
expect "and no Manual" '0' "$(printf '%s\n' "$sign" | grep -c 'Manual' || true)"

expect "SetManager" '' "$(run --user "$M" --post Address SetManager Authorize=1 "Managers=$M")"
expect "AddPersonItem by a user who is no manager" 'ERROR 15103' \
  "$(run --user "$A" --post Address AddPersonItem Name=Other Type=Text)"
expect "AccessManage by a user who is no manager" 'ERROR 15103' \
  "$(run --user "$A" Address AccessManage)"
expect "IsManager of a user who is no manager" '' "$(run --user "$A" Address IsManager)"
expect "the office administrator passes" '[0-9]+' \
  "$(run --user "$A" --admin --post Address AddPersonItem Name=Other Type=Text)"
expect "IsManager of the manager" '1' "$(run --user "$M" Address IsManager)"
expect "an unknown command" '' "$(run --user "$M" Address NoSuchCommand)"

finish
