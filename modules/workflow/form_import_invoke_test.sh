#!/bin/sh
# Importing a form-definition file through qrv4-invoke as the users of a
# fresh instance, checked in the database with odbtool, and the fixed
# pieces of the export.
# Usage: form_import_invoke_test.sh ODBTOOL QRV4_INVOKE FIXTURES_DIR
set -eu
odbtool=$1
invoke=$2
fixtures=$3
. "$(dirname "$0")/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
C=$(adduser cai Cai)


# The fixture names its members by the ids of a fresh instance.
expect "the users have the fixture's ids" '8 9 10' "$M $A $C"

dump() { "$odbtool" dump "$instance/qrv4v2/data/workflow.odb"; }
# The lines of one object of the dump.
object() { dump | awk -v id="$1" '$1 == "object" { shown = ($2 == id) } shown'; }
child() { object "$1" | awk -v name="$2" '$1 == "child" && $2 == name { print $4 }'; }
members() { object "$1" | awk '$1 == "member" { print $2 }'; }
property() { object "$1" | awk -v name="$2" '$1 == "property" && $2 == name { print $NF }' | tr -d '"'; }
form_count() { object "$(child "$(child 1 WorkFlow)" Forms)" | awk '$1 == "list" { print $3 }'; }

F=$(run --user "$M" --post --file "File=$fixtures/expense-headed.csv" \
  WorkFlow ImportFormCSV DateParseFormat=1)
expect "ImportFormCSV prints the new form's id" '[0-9]+' "$F"

steps=""
for step in $(members "$(child "$F" Titles)"); do
  defaults=""
  for member in $(members "$(child "$step" Members)"); do
    defaults="$defaults $(property "$member" Default)"
  done
  steps="$steps$(property "$step" Name)/$(property "$step" Decision)/$(property "$step" ParallelType):$defaults;"
done
expect "three steps with their members" \
  'Check/0/0: 9;Approve/1/0: 8;Book/0/4: 9 10;' "$steps"

items=$(members "$(child "$F" Items)")
expect "nine items" '9' "$(printf '%s\n' "$items" | wc -l | tr -d ' ')"
amount=""
tax=""
for item in $items; do
  case "$(property "$item" Name)" in
    Amount) amount=$item ;;
    Tax) tax=$item ;;
  esac
done
expect "the calculation's operand is the new Amount item" "$amount" \
  "$(property "$tax" Operand1)"

approve=$(members "$(child "$F" Titles)" | sed -n 2p)
book=$(members "$(child "$F" Titles)" | sed -n 3p)
expect "GetTitleDefUsers of the decision step" 'Mia' \
  "$(run --user "$M" WorkFlow GetTitleDefUsers "$F" "$approve" 1 1)"
expect "GetTitleDefUsers of the confirmation step" 'Ann, Cai' \
  "$(run --user "$M" WorkFlow GetTitleDefUsers "$F" "$book" 1 1)"

bad=$(mktemp)
trap 'rm -rf "$instance" "$bad"' EXIT
sed 's/"Boolean"/"Switch"/' "$fixtures/expense-headed.csv" >"$bad"
before=$(form_count)
expect "an unknown item type" 'ERROR 16323' \
  "$(run --user "$M" --post --file "File=$bad" WorkFlow ImportFormCSV DateParseFormat=1)"
expect "no new form is kept" "$before" "$(form_count)"

expect "FormExportVer" 'Quorvane Web Forms version 2' "$(run --user "$M" WorkFlow FormExportVer)"
expect "FormExportItemsLabel" '\[Items\]' "$(run --user "$M" WorkFlow FormExportItemsLabel)"
expect "FormExportParallelType of a decision step" '2' \
  "$(run --user "$M" WorkFlow FormExportParallelType 1 0)"
expect "FormExportParallelType of a confirmation step" '3' \
  "$(run --user "$M" WorkFlow FormExportParallelType 0 4)"
expect "FormExportParallelType with one argument" 'ERROR 501' \
  "$(run --user "$M" WorkFlow FormExportParallelType 1)"

run --user "$M" --post WorkFlow SetManager Authorize=1 "UID=$M" >/dev/null
expect "an import by a user who is no manager" 'ERROR 16308' \
  "$(run --user "$A" --post --file "File=$fixtures/expense-headed.csv" \
    WorkFlow ImportFormCSV DateParseFormat=1)"
expect "the manager still may" '[0-9]+' \
  "$(run --user "$M" --post --file "File=$fixtures/travel-plain.csv" \
    WorkFlow ImportFormCSV DateParseFormat=1)"

finish
