#!/bin/sh
# The reports' form, query, manager and personal commands through
# qrv4-invoke as the users of a fresh instance: M manages once the manager
# list is set, A does not.
# Usage: report_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
report_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/report\.odb$')
dump() { "$odbtool" dump "$report_db"; }
menu='Won
Lost'

ITEM=$(run --user "$M" --post Report AddItem Type=Select Name=Result "Menu=$menu")
expect "AddItem prints the item" '[0-9]+' "$ITEM"
MENU=$(child "$ITEM" Menu)
expect "the menu holds both choices" '2' "$(object "$MENU" | grep -c -E '"(Won|Lost)"' || true)"
expect "an unknown type" 'ERROR 16704' "$(run --user "$M" --post Report AddItem Type=Memo Name=x)"
expect "an item without a name" 'ERROR 10204' "$(run --user "$M" --post Report AddItem Type=String)"

Q=$(run --user "$M" --post Report AddQuery Name=Visits OR=0 CC=1 IID0=Subject Expr0=1 Text0=Visit)
expect "AddQuery prints the query" '[0-9]+' "$Q"
expect "the query keeps its name" 'Visits' "$(property "$Q" Name)"
expect "a blank query name" 'ERROR 10204' \
  "$(run --user "$M" --post Report AddQuery 'Name= ' OR=0 CC=1 IID0=Subject Expr0=1 Text0=Visit)"
expect "a query with nobody logged in" 'ERROR 10102' \
  "$(run --post Report AddQuery Name=Visits OR=0 CC=0)"
expect "a date that is none" 'ERROR 16705' \
  "$(run --user "$M" --post Report SetSearchCondition OR=0 CC=1 IID0=SetDate Expr0=5 Text0=abc)"

expect "SetManager" '' "$(run --user "$M" --post Report SetManager Authorize=1 "Managers=$M")"
expect "A may not change the form" 'ERROR 16701' \
  "$(run --user "$A" --post Report AddItem Type=Check Name=x)"
expect "A may not manage" 'ERROR 16701' "$(run --user "$A" --post Report AccessManage)"
expect "A is no manager" '' "$(run --user "$A" Report IsManager)"
expect "M is one" '.+' "$(run --user "$M" Report IsManager)"
expect "the office administrator changes the form" '[0-9]+' \
  "$(run --user "$A" --admin --post Report AddItem Type=Check Name=x)"
expect "the administrator is still no manager" 'ERROR 16701' \
  "$(run --user "$A" --admin --post Report AccessManage)"

expect "SetPersonalArg" '' "$(run --user "$A" --post Report SetPersonalArg Tab 3)"
expect "GetPersonalArg" '3' "$(run --user "$A" Report GetPersonalArg Tab)"
expect "a command the object does not know" '' "$(run --user "$A" --post Report NoSuchCommand)"
finish
