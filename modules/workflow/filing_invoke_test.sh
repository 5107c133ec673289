#!/bin/sh
# Route steps, a draft and its filing through qrv4-invoke, as the users of
# a fresh instance: the manager M defines the form and its route, A files,
# B approves first, C decides, X stands outside.
# Usage: filing_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
B=$(adduser ben Ben)
C=$(adduser cai Cai)
X=$(adduser xen Xen)


# No command fills the shared step names: a page does.
fill_step_names "$qrv4" 'Approval%0ADecision'

F=$(run --user "$M" --post WorkFlow FormAdd Name=Expense)
AMOUNT=$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=Number Name=Amount)
TAX=$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=Calculation Name=Tax \
  CalcType=Operation "Operand1=$AMOUNT" Operator=Multi Number2=0.1)
expect "the form and its items" '[0-9]+ [0-9]+ [0-9]+' "$F $AMOUNT $TAX"

expect "TitleAdd of an approval step" '[0-9]+' \
  "$(run --user "$M" --post WorkFlow TitleAdd Approval "ID=$F" TitleIDSel=0 Type=Serial "DefUser=$B")"
expect "TitleAdd of the decision step" '[0-9]+' \
  "$(run --user "$M" --post WorkFlow TitleAdd Decision "ID=$F" TitleIDSel=1 Type=Serial "DefUser=$C")"
expect "a second decision step" 'ERROR 16322' \
  "$(run --user "$M" --post WorkFlow TitleAdd Decision "ID=$F" TitleIDSel=1 Type=Serial "DefUser=$B")"
expect "a step name that is not there" 'ERROR 10204' \
  "$(run --user "$M" --post WorkFlow TitleAdd Approval "ID=$F" TitleIDSel=2 Type=Serial)"

W=$(run --user "$A" --post WorkFlow WorkCreate "ID=$F" Subject=Taxi Submit=1 "$AMOUNT=1200")
expect "WorkCreate prints the draft" '[0-9]+' "$W"
expect "WorkItemValue for the filer" '120' \
  "$(run --user "$A" WorkFlow WorkItemValue "IID=$TAX" "WID=$W")"
expect "SetManager" '' "$(run --user "$M" --post WorkFlow SetManager Authorize=1 "UID=$M")"
expect "WorkItemValue for a user who may not read the work" 'ERROR 16308' \
  "$(run --user "$X" WorkFlow WorkItemValue "IID=$TAX" "WID=$W")"
expect "an amount that is no number" 'ERROR 16307' \
  "$(run --user "$A" --post WorkFlow WorkCreate "ID=$F" Subject=Taxi Submit=1 "$AMOUNT=abc")"

expect "WorkSend" '' "$(run --user "$A" --post WorkFlow WorkSend "WID=$W")"
data="$instance/qrv4v2/data/workflow.odb"
expect "the first serial number" '1' "$("$odbtool" get "$data" "$W" SerialNo)"
expect "B holds the work" '1' "$(run --user "$B" WorkFlow CheckWorkHandle "$W")"
expect "C does not yet" '0' "$(run --user "$C" WorkFlow CheckWorkHandle "$W")"

expect "WorkSend of a filed work" 'ERROR 16319' "$(run --user "$A" --post WorkFlow WorkSend "WID=$W")"
expect "the serial number stays" '1' "$("$odbtool" get "$data" "$W" SerialNo)"
expect "WorkModify of a filed work" 'ERROR 16319' \
  "$(run --user "$A" --post WorkFlow WorkModify "WID=$W" Subject=x)"
NEXT=$(run --user "$A" --post WorkFlow WorkCreate "ID=$F" Subject=Train)
expect "the next draft" '[0-9]+' "$NEXT"
expect "B sending A's draft" 'ERROR 16308' "$(run --user "$B" --post WorkFlow WorkSend "WID=$NEXT")"
expect "the filed work stays" 'WorkSend' "$("$odbtool" get "$data" "$W" Status)"

finish
