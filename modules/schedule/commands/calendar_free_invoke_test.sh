#!/bin/sh
# Free times through qrv4-invoke at a fixed request time: a lookup for two
# users, events entered in picked windows as the candidates of a temporary
# event, fixing one of them, and the lookup's rules for the range of days.
# Usage: calendar_free_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
export TZ=UTC0
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
. "$(dirname "$0")/calendar_invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)

notices() { notices_by EID "$1"; }
# A's free-time list, blank-separated values (day start end ...).
free_times() {
  "$odbtool" dump "$(ls "$data"/personal/* | grep -i "/$A\.odb\$")" |
    awk '$1 == "object" { id = $2 } $1 == "child" && $2 == "FreeTimes" { print $4 }' | {
      read -r list || return 0
      "$odbtool" dump "$(ls "$data"/personal/* | grep -i "/$A\.odb\$")" |
        awk -v id="$list" '$1 == "object" { show = ($2 == id) }
          show && $1 == "value" { gsub("\"", "", $3); print $3 }' | paste -sd' '
    }
}
# The first and last day of the list.
free_days() { free_times | tr ' ' '\n' | grep '^da\.' | sed -n '1p;$p' | uniq | paste -sd' '; }
lookup() { cal --user "$A" Calendar LookupFreeTime SH=1 "UID=$A" "UID=$B" "$@"; }

lookup SetDate=da.2030.5.6 EndDate=da.2030.5.6 SetTime=9 EndTime=18 Unit=60 Term=1 MaxCount=3 \
  Type=1 >/dev/null
expect "three windows are kept" \
  'da.2030.5.6 tm.9.0.0 tm.10.0.0 da.2030.5.6 tm.10.0.0 tm.11.0.0 da.2030.5.6 tm.11.0.0 tm.12.0.0' \
  "$(free_times)"

before=$(dump | sed -n '/^Objects/,$p')
expect "a pick outside the list" 'ERROR 14314' \
  "$(cal --user "$A" Calendar Entry FT=1 Temporary=1 ChooseDates=0 ChooseDates=5 SH=1 \
    "UID=$A" "UID=$B" Event=Plan)"
expect "creates nothing" "$before" "$(dump | sed -n '/^Objects/,$p')"
expect "nor does no pick at all" 'ERROR 14314' \
  "$(cal --user "$A" Calendar Entry FT=1 SH=1 "UID=$A" Event=Plan)"

X=$(cal --user "$A" Calendar Entry FT=1 Temporary=1 ChooseDates=0 ChooseDates=2 SH=1 \
  "UID=$A" "UID=$B" Event=Plan)
expect "Entry from free times prints the first id" '[0-9]+' "$X"
Y=$(values "$X" TempEvents | awk '{ print $2 }')
expect "X is 9-10" '2030-05-06 09:00:00.00 .. 2030-05-06 10:00:00.00' "$(spot_key "$X")"
expect "Y is 11-12" '2030-05-06 11:00:00.00 .. 2030-05-06 12:00:00.00' "$(spot_key "$Y")"
for event in "$X" "$Y"; do
  expect "$event is a candidate" '1' "$(property "$event" Temporary)"
  expect "of both" "$X $Y" "$(values "$event" TempEvents)"
done
expect "B hears of the temporary event once" "Entry/$X" "$(notices "$B")"

expect "FixTempEvent prints the ticked candidate" "$Y" \
  "$(cal --user "$A" Calendar FixTempEvent Date=da.2030.5.6 "EID=$X" "TempFix$Y=1")"
expect "X is gone" '' "$(object "$X")"
expect "Y keeps its day" 'da.2030.5.6' "$(property "$Y" Date)"
expect "and is no candidate" '' "$(property "$Y" Temporary)$(child "$Y" TempEvents)"
expect "B's notice of X is replaced by the fix" "Fix/$Y" "$(notices "$B")"
expect "Y cannot be fixed again" 'ERROR 14317' \
  "$(cal --user "$A" Calendar FixTempEvent Date=da.2030.5.6 "EID=$Y" "TempFix$Y=1")"

# The range: a start before today moves two years on, a range from
# December into another month ends in the next year, and a range is cut
# to a month.
for range in "da.2030.4.20 da.2032.4.20 da.2032.4.20" \
  "da.2030.12.20 da.2030.1.5 da.2030.12.20 da.2031.1.5" \
  "da.2030.6.1 da.2030.9.1 da.2030.6.1 da.2030.6.30"; do
  set -- $range
  from=$1
  to=$2
  shift 2
  lookup "SetDate=$from" "EndDate=$to" SetTime=9 EndTime=18 Unit=60 Term=1 MaxCount=0 \
    Type=1 >/dev/null
  expect "from $from to $to" "$*" "$(free_days)"
done
lookup SetDate=nonsense EndDate=da.2030.6.1 SetTime=9 EndTime=18 Unit=60 Term=1 Type=1 >/dev/null
expect "a range without a start empties the list" '' "$(free_times)"
expect "a lookup needs a member" 'ERROR 14309' \
  "$(cal --user "$A" Calendar LookupFreeTime SH=1 SetDate=da.2030.6.3 EndDate=da.2030.6.3 \
    SetTime=9 EndTime=18 Unit=60 Term=1)"

finish
