#!/bin/sh
# Works moving through their route, as the users of a fresh instance run
# the commands through qrv4-invoke: A files, B approves first, C decides,
# D confirms, X replaces B; two approvals of a parallel step posted at the
# same moment must both count.
# Usage: route_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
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
D=$(user dan Dan)
X=$(user xen Xen)
data="$instance/qrv4v2/data/workflow.odb"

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
status() { "$odbtool" get "$data" "$1" Status; }
# The lines of the work's record in a dump of the workflow database.
record() {
  "$odbtool" dump "$data" | awk -v id="$1" '
    $1 == "object" { on = ($2 == id) } on { print }'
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
body='names=Approval%0ADecision%0AConfirmation'
(cd "$instance" && env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 \
  REQUEST_METHOD=POST QUERY_STRING=page=StepNames SCRIPT_NAME=/scripts/qrv4.exe \
  SERVER_NAME=srv SERVER_PORT=8080 CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH=${#body} ./qrv4.exe <<EOF >/dev/null
$body
EOF
)

# Form F: B approves, C decides, D confirms. Form P: B and C approve in
# parallel, D decides.
F=$(run --user "$M" --post WorkFlow FormAdd Name=Expense)
run --user "$M" --post WorkFlow TitleAdd Approval "ID=$F" TitleIDSel=0 Type=Serial "DefUser=$B" >/dev/null
run --user "$M" --post WorkFlow TitleAdd Decision "ID=$F" TitleIDSel=1 Type=Serial "DefUser=$C" >/dev/null
expect "TitleAdd of the confirmation step" '[0-9]+' \
  "$(run --user "$M" --post WorkFlow TitleAdd Confirm "ID=$F" TitleIDSel=2 Type=Confirm "$D=1")"
P=$(run --user "$M" --post WorkFlow FormAdd Name=Purchase)
run --user "$M" --post WorkFlow TitleAdd Approval "ID=$P" TitleIDSel=0 Type=Parallel "$B=1" "$C=1" >/dev/null
run --user "$M" --post WorkFlow TitleAdd Decision "ID=$P" TitleIDSel=1 Type=Serial "DefUser=$D" >/dev/null

# file FORM SUBJECT: A files a work of the form; prints its id.
file() {
  w=$(run --user "$A" --post WorkFlow WorkCreate "ID=$1" "Subject=$2")
  run --user "$A" --post WorkFlow WorkSend "WID=$w" >/dev/null
  echo "$w"
}

W=$(file "$F" Taxi)
expect "the work is filed" 'WorkSend' "$(status "$W")"
expect "C approving before B" 'ERROR 16319' \
  "$(run --user "$C" --post WorkFlow WorkHandle "WID=$W" Approve=1)"
expect "B approves" '' "$(run --user "$B" --post WorkFlow WorkHandle "WID=$W" Approve=1 Comment=ok)"
expect "C must act now" 'Cai' "$(run --user "$A" WorkFlow GetCurrentUserName "$W")"
expect "B approving again" 'ERROR 16319' \
  "$(run --user "$B" --post WorkFlow WorkHandle "WID=$W" Approve=1)"
expect "C decides" '' "$(run --user "$C" --post WorkFlow WorkHandle "WID=$W" Approve=1)"
expect "the decision is recorded" 'WorkDecision' "$(status "$W")"
expect "A is handed the work to check" '.*relation Verifier .*' "$(record "$W")"
expect "D may not approve" 'ERROR 16319' \
  "$(run --user "$D" --post WorkFlow WorkHandle "WID=$W" Approve=1)"
expect "D confirms" '' "$(run --user "$D" --post WorkFlow WorkHandle "WID=$W" Confirm=1)"
expect "the work is approved" 'WorkApprove' "$(status "$W")"
expect "WorkFinish" '' "$(run --user "$A" --post WorkFlow WorkFinish "WID=$W")"
expect "A has checked it" '' "$(record "$W" | grep 'relation Verifier ' || true)"

W2=$(file "$F" Hotel)
expect "B stopping A's work" 'ERROR 16308' \
  "$(run --user "$B" --post WorkFlow WorkStop "WID=$W2" CancelComment=no)"
expect "A stops it" '' "$(run --user "$A" --post WorkFlow WorkStop "WID=$W2" CancelComment=wrong)"
expect "the work is stopped" 'WorkCancel' "$(status "$W2")"
expect "the reason is kept" 'wrong' "$("$odbtool" get "$data" "$W2" CancelComment)"
expect "a second stop" 'ERROR 16319' "$(run --user "$A" --post WorkFlow WorkStop "WID=$W2")"

W3=$(file "$F" Train)
TID=$(run --user "$B" WorkFlow GetCurrentTitle "$W3" 0)
MID=$(run --user "$B" WorkFlow GetCurrentMember "$W3" "$TID" "$B")
expect "B's step and member" '[1-9][0-9]* [1-9][0-9]*' "$TID $MID"
expect "member changes are off" 'ERROR 16321' \
  "$(run --user "$A" --post WorkFlow ChangeWorkMember "WID=$W3" "TID=$TID" "MID=$MID" "NewUser=$X")"
ROOT=$("$odbtool" dump "$data" | awk '$1 == "child" && $2 == "WorkFlow" { print $4; exit }')
"$odbtool" set "$data" "$ROOT" AllowChangeRoute 1
expect "A replaces B by X" '' \
  "$(run --user "$A" --post WorkFlow ChangeWorkMember "WID=$W3" "TID=$TID" "MID=$MID" "NewUser=$X" Comment=away)"
expect "X holds the work" '1' "$(run --user "$X" WorkFlow CheckWorkHandle "$W3")"
expect "B holds it to confirm" '1' "$(run --user "$B" WorkFlow CheckWorkHandle "$W3")"
expect "B approving the changed step" 'ERROR 16319' \
  "$(run --user "$B" --post WorkFlow WorkHandle "WID=$W3" Approve=1)"
expect "B confirms the change" '' "$(run --user "$B" --post WorkFlow WorkHandle "WID=$W3" Confirm=1)"
expect "B holds it no longer" '0' "$(run --user "$B" WorkFlow CheckWorkHandle "$W3")"
expect "X approves" '' "$(run --user "$X" --post WorkFlow WorkHandle "WID=$W3" Approve=1)"
expect "C holds it now" '1' "$(run --user "$C" WorkFlow CheckWorkHandle "$W3")"

# Two approvals of one parallel step posted together: the second request
# waits for the first one's commit, so neither approval is lost. Both
# start at the same moment, when the file "go" appears.
go="$instance/go"
for round in 1 2 3; do
  W4=$(file "$P" "Chairs $round")
  rm -f "$go"
  for who in "$B" "$C"; do
    (while [ ! -e "$go" ]; do :; done
     run --user "$who" --post WorkFlow WorkHandle "WID=$W4" Approve=1 >"$instance/out.$who") &
  done
  touch "$go"
  wait
  expect "round $round: B's approval" '' "$(cat "$instance/out.$B")"
  expect "round $round: C's approval" '' "$(cat "$instance/out.$C")"
  expect "round $round: both count, D decides now" '1' \
    "$(run --user "$D" WorkFlow CheckWorkHandle "$W4")"
  expect "round $round: nobody else is open" 'Dan' \
    "$(run --user "$A" WorkFlow GetCurrentUserName "$W4")"
done

[ "$failures" -eq 0 ]
