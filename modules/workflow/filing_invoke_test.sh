#!/bin/sh
# Route steps, a draft and its filing through qrv4-invoke, as the users of
# a fresh instance: the manager M defines the form and its route, A files,
# B approves first, C decides, X stands outside.
# Usage: filing_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
instance=$(mktemp -d)
trap 'rm -rf "$instance"' EXIT

"$odbtool" init "$instance" >/dev/null
user() { "$odbtool" adduser "$instance" "$1" "$2" | awk 'tolower($1) == "user" { print $2 }'; }
M=$(user mia Mia)
A=$(user ann Ann)
B=$(user ben Ben)
C=$(user cai Cai)
X=$(user xen Xen)

failures=0
run() {
  "$invoke" --instance "$instance" "$@" || true
}
# expect DESCRIPTION PATTERN OUTPUT: the output matches the extended regex.
expect() {
  if printf '%s\n' "$3" | grep -Eqx "$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected /$2/, got: $3"
    failures=$((failures + 1))
  fi
}

# No command fills the shared step names: a page does, with the value
# collection's "Set", run as the web server would run it.
ln -s "$qrv4" "$instance/qrv4.exe"
mkdir -p "$instance/qrv4v2/page"
cat >"$instance/qrv4v2/page/StepNames.html" <<'EOF'
<!DOCTYPE html>
<html lang="en"><head><title>Step names</title></head><body>
'set $WorkFlow.Titles = $System.CreateObject "Items" "WorkFlow"
'$WorkFlow.Titles.Set $names
</body></html>
EOF
body='names=Approval%0ADecision'
(cd "$instance" && env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 \
  REQUEST_METHOD=POST QUERY_STRING=page=StepNames SCRIPT_NAME=/scripts/qrv4.exe \
  SERVER_NAME=srv SERVER_PORT=8080 CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH=${#body} ./qrv4.exe <<EOF >/dev/null
$body
EOF
)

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

[ "$failures" -eq 0 ]
