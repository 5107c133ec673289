#!/bin/sh
# Changing and declining events through qrv4-invoke at a fixed request
# time: one occurrence of a weekly series moved, one declined, and the
# refusals that leave the series as it was.
# Usage: calendar_change_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
export TZ=UTC0
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
. "$(dirname "$0")/calendar_invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
C=$(adduser cid Cid)

notices() { notices_by EID "$1"; }
# The dates of the decline records, and "UserName/ObjectID/UserNote" of
# every decline.
decline_dates() { dump | awk '$1 == "object" { show = ($6 == "HDeclineDate") }
  show && $2 == "DeclineDate" { gsub("\"", "", $5); print $5 }' | paste -sd' '; }
declines() {
  dump | awk '$1 == "object" { show = ($6 == "HDeclineMember") } show && $1 == "property"' |
    awk '{ v = substr($0, index($0, "\"") + 1); sub("\"$", "", v); printf "%s%s", sep, v;
      sep = "/" } END { print "" }'
}

weekly="SetTime=tm.9.0.0 EndTime=tm.10.0.0 Type=week Week=week WDay=1 Limit=0"
N=$(cal --user "$A" Calendar Entry SH=1 RP=1 Date=da.2030.5.6 $weekly "UID=$A" "UID=$B" \
  Event=Weekly)
expect "the series is entered" '[0-9]+' "$N"

on_13="Date=da.2030.5.13 EID=$N ApplyDate=da.2030.5.13 SetDate=da.2030.5.13"
moved="SetTime=tm.10.0.0 EndTime=tm.11.0.0 Type=week Week=week WDay=1 Limit=0 SH=1"
before=$(dump | sed -n '/^Objects/,$p')
unchanged() { expect "$1 leaves the series as it was" "$before" "$(dump | sed -n '/^Objects/,$p')"; }
expect "a change without RP is no single event's" 'ERROR 501' \
  "$(cal --user "$A" Calendar Modify $on_13 EndDate=da.2030.5.13 $moved "UID=$A" "UID=$B" \
    Event=Moved | paste -sd' ')"
unchanged "the refused single change"
# A change gives the series' own terms, the dates and wall-clock times of
# its zone (UTC here), whoever makes it: a viewer nine hours ahead, whose
# 13 May the occurrence starts on at 18:00, moves it to 10:00 UTC.
M=$(run --post --now "$now" --stz JST-9 --user "$A" Calendar Modify $on_13 RP=1 Apply=this \
  $moved "UID=$A" "UID=$B" Event=Moved)
expect "this occurrence becomes a new event" '[0-9]+' "$M"
expect "with a new id" 'new' "$([ "$M" != "$N" ] && echo new)"
expect "N no longer occurs on 13 May" 'da.2030.5.13' "$(values "$N" Exception)"
expect "M does, at 10:00" '2030-05-13 10:00:00.00 .. 2030-05-13 11:00:00.00' "$(spot_key "$M")"
expect "M takes both" "$A $B" "$(values "$M" Users)"
expect "B hears of M" "Modify/$M" "$(notices "$B" | tr ' ' '\n' | grep "/$M\$")"

D=$(cal --user "$B" Calendar Decline Date=da.2030.5.20 "EID=$N" RP=1 Apply=this \
  ApplyDate=da.2030.5.20 SetDate=da.2030.5.20 $weekly UserNote=away)
expect "the decline answers the series" "$N" "$D"
expect "B stays in the series" "$A $B" "$(values "$N" Users)"
expect "the decline is of 20 May" 'da.2030.5.20' "$(decline_dates)"
expect "the decline names B with the note" "Bob/$B/away" "$(declines)"
expect "A hears of it" "Decline/$N" "$(notices "$A")"

# A and B keep C out of their calendars.
for user in "$A" "$B"; do cal --user "$user" Calendar SetAccess "ID=$user" All=10 >/dev/null; done
before=$(dump | sed -n '/^Objects/,$p')
expect "C, refused by both, may not change N" "ERROR 14303 ErrorUID=$A ErrorUID=$B" \
  "$(cal --user "$C" Calendar Modify Date=da.2030.5.27 "EID=$N" RP=1 Apply=this \
    ApplyDate=da.2030.5.27 SetDate=da.2030.5.27 $moved "UID=$A" "UID=$B" | paste -sd' ')"
unchanged "C's change"
expect "nor decline it" "ERROR 14303 ErrorUID=$A ErrorUID=$B" \
  "$(cal --user "$C" Calendar Decline Date=da.2030.5.27 "EID=$N" | paste -sd' ')"
unchanged "C's decline"
expect "ModifyBannerEventField takes seven arguments" 'ERROR 301' \
  "$(cal --user "$A" Calendar ModifyBannerEventField "$N" da.2030.5.6 da.2030.5.7 da.2030.5.7 E D)"
expect "a change needs a user" 'ERROR 10102' \
  "$(cal Calendar Modify $on_13 RP=1 Apply=this $moved "UID=$A")"
unchanged "the later refusals"

finish
