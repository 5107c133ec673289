#!/bin/sh
# Deleting through qrv4-invoke at a fixed request time: a single event with
# its files, the scopes of a series, the candidates of a temporary event,
# the refusals that leave everything in place, one attached file, leaving
# a banner, and the current event.
# Usage: calendar_delete_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
export TZ=UTC0
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
. "$(dirname "$0")/calendar_invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
C=$(adduser cid Cid)
files="$instance/qrv4v2/file"

notices() { notices_by EID "$1"; }
# Entry as A: leading options (--file) first, then the parameters.
entry() {
  options=""
  while [ "${1#--}" != "$1" ]; do
    options="$options $1 $2"
    shift 2
  done
  cal --user "$A" $options Calendar Entry SH=1 "$@"
}
# A single event of A and B on the day of May, from hour $2 to hour $3.
single() {
  day=$1
  from=$2
  to=$3
  shift 3
  entry "$@" "SetDate=da.2030.5.$day" "EndDate=da.2030.5.$day" "SetTime=tm.$from.0.0" \
    "EndTime=tm.$to.0.0" "UID=$A" "UID=$B"
}
# The event user A's schedule shows at 9:30 on the day of May.
at_9_30() {
  cal --user "$A" Calendar GetCurrentEvent --arg "$A" --arg "da.2030.5.$1" --arg tm.9.30.0 \
    --arg 0 --arg 0 --arg 0
}
# The days of May from 6 to 10 on which the series shows.
series_days() {
  for day in 6 7 8 9 10; do
    [ "$(at_9_30 "$day")" = "object $1" ] && printf '%s ' "$day"
  done | sed 's/ $//'
}
# "UserName/ObjectID/UserNote" of every decline.
declines() {
  dump | awk '$1 == "object" { show = ($6 == "HDeclineMember") } show && $1 == "property"' |
    awk '{ v = substr($0, index($0, "\"") + 1); sub("\"$", "", v); printf "%s%s", sep, v;
      sep = "/" } END { print "" }'
}
stored_files() { for f in $(list_members "$(child "$1" Files)"); do echo "$f"; done; }

# A single event with two files.
printf 'one\n' >"$instance/a.txt"
printf 'two\n' >"$instance/b.txt"
N=$(single 6 14 15 --file "F1=$instance/a.txt" --file "F2=$instance/b.txt" Event=Review)
attached=$(stored_files "$N")
expect "two files are stored" '2' "$(for f in $attached; do ls "$files/Event/$f"; done | wc -l)"
cal --user "$A" Calendar Delete Date=da.2030.5.6 "EID=$N" >/dev/null
expect "Delete removes the event" '' "$(object "$N")"
expect "and both stored files" '0' \
  "$(for f in $attached; do ls "$files/Event/$f" 2>/dev/null; done | wc -l)"
expect "B hears of it" "Delete/$N" "$(notices "$B")"

# The scopes of a daily series from 6 May.
daily() { entry RP=1 Date=da.2030.5.6 SetTime=tm.9.0.0 EndTime=tm.10.0.0 Type=day Day=1 \
  Limit=0 "UID=$A" Event=Daily; }
delete_series() {
  cal --user "$A" Calendar Delete RP=1 "Date=da.2030.5.$2" "EID=$1" "Apply=$3" >/dev/null
}
S=$(daily)
expect "the series shows every day" "6 7 8 9 10" "$(series_days "$S")"
delete_series "$S" 8 this
expect "this: 8 May goes" "6 7 9 10" "$(series_days "$S")"
delete_series "$S" 9 after
expect "after: it ends on 8 May" "6 7" "$(series_days "$S")"
delete_series "$S" 7 ""
expect "the whole series goes" '' "$(object "$S")"
S=$(daily)
delete_series "$S" 6 after
expect "after on its first day removes it" '' "$(object "$S")"

# The candidates of a temporary event.
cal --user "$A" Calendar LookupFreeTime SH=1 "UID=$A" SetDate=da.2030.5.13 EndDate=da.2030.5.13 \
  SetTime=9 EndTime=12 Unit=60 Term=1 Type=1 >/dev/null
X=$(entry FT=1 Temporary=1 ChooseDates=0 ChooseDates=1 ChooseDates=2 "UID=$A" Event=Plan)
set -- $(values "$X" TempEvents)
Y=$2
Z=$3
O=$(single 13 15 16 Event=Other)
delete_temporary() {
  cal --user "$A" Calendar Delete Temporary=1 Date=da.2030.5.13 "EID=$X" "Apply=$1" >/dev/null
}
delete_temporary "$Y"
expect "one candidate goes" '' "$(object "$Y")"
expect "and leaves the named event's list" "$X $Z" "$(values "$X" TempEvents)"
expect "only that one" "$X $Y $Z" "$(values "$Z" TempEvents)"
delete_temporary "$O"
expect "an event that is no candidate stays" "$O" "$(object "$O" | awk 'NR == 1 { print $2 }')"
delete_temporary ALL
expect "ALL deletes every candidate" '' "$(object "$X")$(object "$Z")"

# Leaving a banner.
banner() { entry BN=1 SetDate=da.2030.5.22 EndDate=da.2030.5.22 Event=Away "$@"; }
leave() { cal --user "$1" Calendar RemoveMyselfFromBannerEvent "$2" da.2030.5.22; }
D=$(banner "UID=$A")
expect "another user may not leave A's own banner" 'ERROR 101' "$(leave "$C" "$D")"
leave "$A" "$D" >/dev/null
expect "the sole participant's banner is deleted" '' "$(object "$D")"
expect "silently" '' "$(notices "$A" | tr ' ' '\n' | grep "/$D\$" || true)"
T=$(banner "UID=$A" "UID=$B" "UID=$C")
leave "$C" "$T" >/dev/null
expect "one of three declines" "$A $B" "$(values "$T" Users)"
expect "with the note (Sync)" "Cid/$C/\\(Sync\\)" "$(declines)"
expect "leaving needs a user" 'ERROR 101' "$(cal Calendar RemoveMyselfFromBannerEvent "$T" \
  da.2030.5.22)"

# The current event.
single 27 9 10 Event=First >/dev/null
E=$(single 27 10 11 Event=Second)
expect "GetCurrentEvent at 10:15 finds the second" "object $E" \
  "$(cal --user "$A" Calendar GetCurrentEvent --arg "$A" --arg da.2030.5.27 --arg tm.10.15.0 \
    --arg 0 --arg 0 --arg 0)"

# Refusals leave the event, its files and their removals alone.
M=$(single 20 10 11 --file "F1=$instance/a.txt" Event=Kept)
f=$(stored_files "$M")
cal --user "$B" Calendar SetAccess "ID=$B" All=10 >/dev/null
expect "B refuses A the deletion" "ERROR 14304 ErrorUID=$B" \
  "$(cal --user "$A" Calendar Delete Date=da.2030.5.20 "EID=$M" | paste -sd' ')"
expect "the event stays" "$f" "$(stored_files "$M")"
expect "with its stored file" 'kept' "$([ -e "$files/Event/$f" ] && echo kept)"
cal --user "$A" Calendar SetAccess "ID=$A" All=10 >/dev/null
expect "C, refused by both, may not remove a file" "ERROR 14303 ErrorUID=$A ErrorUID=$B" \
  "$(cal --user "$C" Calendar DeleteAttachment Date=da.2030.5.20 "EID=$M" "FileID=$f" |
    paste -sd' ')"
expect "the file stays" 'kept' "$([ -e "$files/Event/$f" ] && [ -n "$(stored_files "$M")" ] &&
  echo kept)"
expect "A removes it" '1' \
  "$(cal --user "$A" Calendar DeleteAttachment Date=da.2030.5.20 "EID=$M" "FileID=$f")"
expect "from the event and the disk" 'gone' \
  "$([ -z "$(stored_files "$M")" ] && [ ! -e "$files/Event/$f" ] && echo gone)"

finish
