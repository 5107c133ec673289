#!/bin/sh
# Event entry through qrv4-invoke at a fixed request time: single events
# with participants, facilities and files, the refusals that leave nothing
# behind, series in two zones, and banners.
# Usage: calendar_entry_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
export TZ=UTC0
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
. "$(dirname "$0")/calendar_invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
C=$(adduser cid Cid)
G=$("$odbtool" addgroup "$instance" G bob | awk '$1 == "group" { print $2 }')
R=$(run --user "$A" --post --admin Facility Add Name=R rw=1)
files="$instance/qrv4v2/file"

# Entry as A: leading options (--file) first, then the parameters.
entry() {
  options=""
  while [ "${1#--}" != "$1" ]; do
    options="$options $1 $2"
    shift 2
  done
  cal --user "$A" $options Calendar Entry SH=1 "$@"
}
on_3_may() { echo SetDate=da.2030.5.3 EndDate=da.2030.5.3; }

# The members of a map (a relation set) or of a list, one a line.
map_members() { node_members "$(object "$1" | awk '$1 == "map" { print $5 }')"; }
node_members() {
  object "$1" | awk '$1 == "member" { print $2 } $1 == "child" && $3 == "key" { print "node " $2 }' |
    while read -r first second; do
      if [ "$first" = node ]; then node_members "$second"; else echo "$first"; fi
    done
}
calendar_root() { child 1 Calendar; }
event_list() {
  map_members "$(object "$(calendar_root)" | awk '$1 == "relation" && $2 == "EventList" { print $4 }')"
}
notices() { notices_by User "$1"; }
set_calendar() { "$odbtool" set "$(calendar_db)" "$(calendar_root)" "$1" "$2" >/dev/null; }

printf 'first upload\n' >"$instance/a.txt"
printf '%%PDF second\n' >"$instance/b.pdf"
N=$(entry --file "F1=$instance/a.txt" --file "F2=$instance/b.pdf" $(on_3_may) \
  SetTime=tm.10.0.0 EndTime=tm.11.0.0 "UID=$A" "UID=$B" "FID=$R" Event=Review)
expect "Entry prints the new id" '[0-9]+' "$N"
expect "the event is listed" "$N" "$(event_list)"
expect "its participants" "$A $B" "$(values "$N" Users)"
expect "its facility" "$R" "$(values "$N" Facilities)"
attached=$(list_members "$(child "$N" Files)")
expect "two files" 'a.txt b.pdf' \
  "$(for f in $attached; do property "$f" FileName; done | paste -sd' ')"
first=$(echo "$attached" | head -1)
last=$(echo "$attached" | tail -1)
expect "the first stored file holds its upload" 'same' \
  "$(cmp -s "$files/Event/$first" "$instance/a.txt" && echo same)"
expect "the second too" 'same' "$(cmp -s "$files/Event/$last" "$instance/b.pdf" && echo same)"
expect "B is told by A" 'Entry/Ann' "$(notices "$B")"
expect "A is not told" '' "$(notices "$A")"

# C keeps A out of C's calendar.
expect "C's access list" '' "$(cal --user "$C" Calendar SetAccess "ID=$C" All=10)"
before=$(dump | sed -n '/^Objects/,$p'; ls -R "$files")
refused() { expect "$1" "$2" "$(shift 2; "$@" | paste -sd' ')"; }
refused "only unknown participants" 'ERROR 14309' entry $(on_3_may) UID=999
refused "several dates and no end time" 'ERROR 10406' \
  entry SetDate=da.2030.5.3 EndDate=da.2030.5.4 SetTime=tm.10.0.0 "UID=$A"
refused "a series ending before it starts" 'ERROR 10411' \
  entry RP=1 Date=da.2030.5.6 Type=day SetTime=tm.18.0.0 EndTime=tm.9.0.0 "UID=$A"
refused "a limit without its date" 'ERROR 10401' \
  entry RP=1 Date=da.2030.5.6 Type=day SetTime=tm.9.0.0 EndTime=tm.10.0.0 Limit=1 "UID=$A"
refused "a participant refusing A" "ERROR 14302 ErrorUID=$C" \
  entry $(on_3_may) SetTime=tm.9.0.0 EndTime=tm.10.0.0 "UID=$A" "UID=$C"
refused "R booked at the time" "ERROR 14312 ErrorFID=$R" \
  cal --user "$B" Calendar Entry SH=1 $(on_3_may) SetTime=tm.10.30.0 EndTime=tm.11.30.0 \
  "UID=$B" "FID=$R"
unchanged() { expect "$1 left nothing behind" "$before" "$(dump | sed -n '/^Objects/,$p'; ls -R "$files")"; }
unchanged "the refusals"
set_calendar Advance 1
before=$(dump | sed -n '/^Objects/,$p'; ls -R "$files")
refused "R past the horizon" 'ERROR 14313' \
  entry SetDate=da.2030.7.3 EndDate=da.2030.7.3 SetTime=tm.9.0.0 EndTime=tm.10.0.0 "FID=$R"
unchanged "the booking past the horizon"
set_calendar Advance 0
before=$(dump | sed -n '/^Objects/,$p'; ls -R "$files")
refused "a banner booking R" 'ERROR 10404' \
  cal --user "$A" Calendar Entry BN=1 $(on_3_may) "ID=$R"
refused "a draft A does not have" 'ERROR 501' \
  entry $(on_3_may) SetTime=tm.9.0.0 EndTime=tm.10.0.0 "UID=$A" File=999
refused "nobody logged in" 'ERROR 10102' \
  cal Calendar Entry SH=1 $(on_3_may) SetTime=tm.9.0.0 EndTime=tm.10.0.0 "UID=$A"
unchanged "the later refusals"

E=$(cal --user "$B" Calendar Entry SH=1 $(on_3_may) SetTime=tm.11.0.0 EndTime=tm.12.0.0 \
  "UID=$B" "FID=$R")
expect "B books R right after" '[0-9]+' "$E"
E=$(entry SetDate=da.2030.5.5 EndDate=da.2030.5.5 SetTime=tm.9.0.0 EndTime=tm.10.0.0 "FID=$R")
expect "R alone has no participants" '' "$(values "$E" Users)"
E=$(entry $(on_3_may) SetTime=tm.13.0.0 EndTime=tm.14.0.0 "UID=$G")
expect "a group is a participant" "$G" "$(values "$E" Users)"
E=$(entry SetDate=da.2030.5.3 EndDate=da.2030.5.4 SetTime=tm.15.0.0 EndTime=tm.0.0.0 "UID=$A")
expect "an end at 0:00 is 24:00 of the day before" \
  '2030-05-03 15:00:00.00 .. 2030-05-03 24:00:00.00' "$(spot_key "$E")"

# Files from A's drafts: an upload wins; alone, the draft's file moves.
printf 'draft\n' >"$instance/d.txt"
D=$(run --user "$A" --post Personal AttachFile --file "File=$instance/d.txt")
personal=$(ls "$data"/personal/* | grep "/$A\.odb$")
E=$(entry --file "F1=$instance/a.txt" $(on_3_may) SetTime=tm.16.0.0 EndTime=tm.17.0.0 \
  "UID=$A" "File=$D")
expect "an upload with a draft id attaches the upload" 'a.txt' \
  "$(for f in $(list_members "$(child "$E" Files)"); do property "$f" FileName; done)"
E=$(entry $(on_3_may) SetTime=tm.17.0.0 EndTime=tm.18.0.0 "UID=$A" "File=$D")
f=$(list_members "$(child "$E" Files)")
expect "the draft's file is attached" 'd.txt' "$(property "$f" FileName)"
expect "and moved" 'moved' "$(cmp -s "$files/Event/$f" "$instance/d.txt" &&
  [ ! -e "$files/Personal/$A/$D" ] && echo moved)"
expect "the draft keeps no name or stamp" '' \
  "$("$odbtool" dump "$personal" | awk -v id="$D" '$1 == "object" { show = ($2 == id) }
    show && $1 == "property" && ($2 == "FileName" || $2 == "TimeStamp")')"

# Series.
weekly="RP=1 Date=da.2030.5.6 Type=week Week=week WDay=1 SetTime=tm.9.0.0 EndTime=tm.10.0.0"
E=$(entry $weekly Limit=0 "UID=$A")
expect "a weekly series on Mondays" '2030-05-06 .. none, 09:00:00.00-10:00:00.00, pattern 1 day 1' \
  "$(spot_key "$E")"
expect "a series is not listed as a single event" '' "$(event_list | grep -x "$E" || true)"
E=$(run --post --now "$now" --stz JST-9 --user "$A" Calendar Entry SH=1 $weekly Limit=0 \
  "UID=$A" "FID=$R")
expect "entered nine hours ahead" '2030-05-06 .. none, 00:00:00.00-01:00:00.00, pattern 1 day 1' \
  "$(spot_key "$E")"
expect "without facilities while Regular is unset" '' "$(values "$E" Facilities)"
E=$(run --post --now "$now" --stz JST-9 --user "$A" Calendar Entry SH=1 RP=1 Date=da.2030.5.6 \
  Type=day SetTime=tm.8.50.0 EndTime=tm.9.10.0 Limit=1 LimitDate=da.2030.5.10 "UID=$A")
expect "the limit follows the start into the server zone" \
  '2030-05-05 .. 2030-05-09, 23:50:00.00-00:10:00.00, pattern 0 day 0' "$(spot_key "$E")"
set_calendar Regular 1
set_calendar Advance 3
expect "a booking series needs a limit within the horizon" 'ERROR 14313' \
  "$(entry $weekly Limit=0 "FID=$R")"
set_calendar Advance 0

# Banners.
E=$(cal --user "$A" Calendar Entry BN=1 SH=1 SetDate=da.2030.5.1 EndDate=da.2030.5.3 "UID=$B" \
  "FID=$R" Event=Trip)
expect "a banner is an event" '[0-9]+' "$E"
expect "a banner is not listed" '' "$(event_list | grep -x "$E" || true)"
expect "a banner's FID is not read" '' "$(values "$E" Facilities)"
expect "B hears of the banner" 'Entry/Ann Entry/Ann' "$(notices "$B")"
expect "EntryBannerEvent takes five arguments" 'ERROR 301' \
  "$(cal --user "$A" Calendar EntryBannerEvent da.2030.6.1 da.2030.6.2 E D)"
expect "an end that is text answers nothing" '' \
  "$(cal --user "$A" Calendar EntryBannerEvent da.2030.6.1 x E D M)"
E=$(cal --user "$A" Calendar EntryBannerEvent da.2030.6.1 da.2030.2.30 Holiday D M)
expect "an invalid end makes a one-day banner" 'object [0-9]+' "$E"
expect "on the start date" '2030-06-01 none .. 2030-06-01 none' \
  "$(dump | awk '$3 == "key" && /2030-06-01/ { sub(/.*key "/, ""); sub(/"$/, ""); print }')"
expect "EntryBannerEvent needs a user" 'ERROR 10102' \
  "$(cal Calendar EntryBannerEvent da.2030.6.1 da.2030.6.2 E D M)"

finish
