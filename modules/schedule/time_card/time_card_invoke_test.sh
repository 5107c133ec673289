#!/bin/sh
# The time card commands through qrv4-invoke at a fixed request time: the
# first stamp name counts, a correction of another user's card needs the
# administrator, as does the working day's hour, and a corrected day gives
# its worked time.
# Usage: time_card_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
personal="$instance/qrv4v2/data/personal"
now=2030-05-06T09:00:00
tc() { run --post --now "$now" --stz UTC0 "$@"; }
# stamps USER: the stamp properties of the user's card, sorted.
stamps() { "$odbtool" dump "$personal/$1.odb" | awk '$1 == "property" &&
  ($2 == "PIn" || $2 == "POut" || $2 == "Out" || $2 == "In") { print $2 "=" $5 }' | sort | paste -sd' '; }

expect "SetTimeCard with PIn and POut" '' "$(tc --user "$A" Calendar SetTimeCard PIn=1 POut=1)"
expect "only PIn is stamped" 'PIn="tm.9.0.0"' "$(stamps "$A")"
expect "A's correction of B's card" '' \
  "$(tc --user "$A" Calendar ModifyTimeCard "ID=$B" Admin=1 Date=da.2030.5.6 PIn=tm.9.0.0)"
expect "changes nothing" '' "$(stamps "$B")"
expect "the administrator's" '' \
  "$(tc --user "$A" --admin Calendar ModifyTimeCard "ID=$B" Admin=1 Date=da.2030.5.6 PIn=tm.9.0.0)"
expect "is stored" 'PIn="tm.9.0.0"' "$(stamps "$B")"
expect "SetDateHour without the administrator" 'ERROR 10104' \
  "$(tc --user "$A" Calendar SetDateHour DateHour=5)"
expect "A corrects the own day" '' \
  "$(tc --user "$A" Calendar ModifyTimeCard "ID=$A" Date=da.2030.5.6 PIn=tm.9.0.0 Out=tm.12.0.0 \
     In=tm.13.0.0 POut=tm.18.30.0)"
expect "the worked time" 'tm.8.30.0' \
  "$(tc --user "$A" Calendar GetWorkedHours WorkedDate=da.2030.5.6 "WorkedUser=$A")"
expect "GetWorkedHours without a user" 'ERROR 10102' \
  "$(tc Calendar GetWorkedHours WorkedDate=da.2030.5.6 "WorkedUser=$A")"

finish
