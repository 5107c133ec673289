#!/usr/bin/env bash
# The calendar sync end to end: fenwarp-sync against qrv4.exe under zws on
# 127.0.0.1 (a temporary instance, zws started once, its first user signed
# in by the form login), with khal configured on the desktop PIM's calendar
# directory and pimtool for what khal cannot make (series, occurrences).
# The server side is changed with synctool under a label of its own, so
# that its uploads never touch the relations of the control's label
# "Fenwarp1". Dates count from the coming Monday. Every wait is bounded and
# every process started here is ended at the end.
#
# usage: schedule_sync_e2e_test.sh FENWARP-SYNC SYNCTOOL PIMTOOL ZWS BUILD-DIR
set -u
FS=$1
SYNCTOOL=$2
PIMTOOL=$3
ZWS=$4
BUILD=$5
command -v khal >/dev/null 2>&1 || { echo "khal is missing"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tests/test_lib.sh"
begin_loopback_test
prepare_desktop
tab=$'\t'

serve_instance "$BUILD" "$ZWS"

# The desktop device type's schedule: synced, one month back, three ahead.
save_desktop_sync_settings 'schedule=1&ScheduleStyle=Sync&ScheduleFrom=1&ScheduleTo=3'

cat > "$T/khal.conf" <<CONF
[calendars]
[[pim]]
path = $T/calendar
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = UTC
default_timezone = UTC
[sqlite]
path = $T/khal.db
CONF
khal() { command khal -c "$T/khal.conf" "$@"; }
pim() { "$PIMTOOL" --contacts "$T/contacts" --calendar "$T/calendar" "$@"; }
# The server's side in the desktop's zone, in which fenwarp-sync asks too.
tool() { timeout 30 "$SYNCTOOL" --url "$URL" --cookie-file "$T/cookie" --zone UTC "$@"; }
server() { tool --label Tool change SyncCalendar "$@" >/dev/null || fail "synctool change $*"; }
images=(--image OutlookScheduleAddedImage=OA --image OutlookScheduleUpdatedImage=OU
        --image OutlookScheduleDeletedImage=OD --image OutlookScheduleExceptionImage=OX
        --image QuorvaneScheduleAddedImage=SA --image QuorvaneScheduleUpdatedImage=SU
        --image QuorvaneScheduleDeletedImage=SD --image QuorvaneScheduleExceptionImage=SX)
sync() {
  timeout 90 "$FS" --server-url "$URL" --cookie-file "$T/cookie" --contacts "$T/contacts" \
    --calendar "$T/calendar" "${images[@]}" schedule "$1" >"$T/out" 2>"$T/err"
}
# "server desktop" counts of a summary row: 1 added, 2 updated, 3 deleted, 4 exceptions.
counts() {
  sed -n "1s/.*SCSummaryLabel$1\">&nbsp;<\/SPAN><\/TD><TD CLASS=\"listcell\">\([0-9]*\)<\/TD><TD CLASS=\"listcell\">\([0-9]*\)<.*/\1 \2/p" "$T/out"
}
# The detail rows of the last run, one a line.
rows() { sed -n '2,$p' "$T/out" | sed 's/<TR>/\n<TR>/g' | grep '<TR><TD CLASS="listcell1">[A-Z][A-Z]<' | sort -u; }
# A record's detail text "d" is its title on the server; an appointment made
# of it is titled "c:d", here ":d".
titled() { rows | grep ">:\?$1&nbsp;</TD></TR>"; }
records() { tool download SyncCalendar | grep "^record$tab"; }
record_of() { records | grep "${tab}d=$1\($tab\|\$\)"; }
record_id() { record_of "$1" | sed -n "s/^record${tab}i=\([0-9]*\)$tab.*/\1/p"; }
relations() { tool download SyncCalendar | grep -c "^relation$tab"; }
appointment_id() { pim list calendar | awk -F'\t' -v n="$1" '$4 == n { print $2 }'; }
local_id() { pim dump "$(appointment_id "$1")" | sed -n 's/^user:VelkarRecordID=//p'; }
listed() { khal list --format '{start-date} {title}' --day-format '' "$(day 0 -)" 40d 2>/dev/null | grep .; }
# A day from the coming Monday, in synctool's form or with another separator.
monday=$(date -d 'next monday' +%Y-%m-%d)
day() {
  if [ "${2:-}" = - ]; then date -d "$monday + $1 days" +%Y-%m-%d; else date -d "$monday + $1 days" +%Y.%-m.%-d; fi
}
# Edits wait past the whole second of the last sync's relation stamp: a
# change in that same second is not later than it.
next_second() { local now; now=$(date +%s); while [ "$(date +%s)" = "$now" ]; do sleep 0.05; done; }

# The server: a single event on Tuesday, a banner over Wednesday and
# Thursday, four Mondays without the second. The desktop: a series every
# second week, which the server cannot express.
server new 1 "sd=$(day 1)" "ed=$(day 1)" st=10.0 et=11.0 d=Single
server new 2 "sd=$(day 2)" "ed=$(day 3)" b=1 d=Banner
server new 3 "sd=$(day 0)" "ed=$(day 21)" st=9.0 et=10.0 t=w n=1 d=Weekly "e=$(day 7)"
fortnightly=$(pim add-appointment Subject=Fortnightly "Start=$(day 3 -)T08:00" "End=$(day 3 -)T09:00")
pim recur "$fortnightly" RecurrenceType=1 Interval=2 DayOfWeekMask=16 >/dev/null || fail "pimtool recur"
fortnightly_file=$(grep -l '^SUMMARY:Fortnightly' "$T/calendar"/*.ics)
cp "$fortnightly_file" "$T/fortnightly.before"

# Server to desktop.
started=$(date +%s%N)
sync to-pim || fail "to-pim exited $?: $(cat "$T/err")"
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$elapsed" -ge 5000 ] || fail "to-pim took $elapsed ms, less than the five-second wait"
shown=$(listed)
[ "$(grep -c ' :Single$' <<<"$shown")" = 1 ] || fail "khal does not list the single event once: $shown"
grep -q "^$(day 1 -) :Single$" <<<"$shown" || fail "the single event is not on Tuesday: $shown"
[ "$(grep -c ' :Banner$' <<<"$shown")" = 2 ] || fail "the banner is not over two days: $shown"
[ "$(grep -c ' :Weekly$' <<<"$shown")" = 3 ] || fail "the series is not listed three times: $shown"
grep -q "^$(day 7 -) :Weekly$" <<<"$shown" && fail "the series' exception is listed: $shown"
grep -q ' Fortnightly$' <<<"$shown" || fail "the fortnightly series is gone: $shown"
cmp -s "$fortnightly_file" "$T/fortnightly.before" || fail "the fortnightly series was changed"
[ "$(titled Fortnightly | grep -c '"listcell1">OX<')" = 1 ] || fail "the fortnightly series is not one exception: $(rows)"
[ "$(counts 1)" = "0 3" ] || fail "to-pim added '$(counts 1)' (server desktop)"
[ "$(relations)" = 3 ] || fail "the server holds $(relations) relations for Fenwarp1"

# Desktop to server, with the third Monday's occurrence moved on the desktop.
weekly=$(appointment_id :Weekly)
pim modify-occurrence "$weekly" "$(day 14 -)" Subject=Moved "Start=$(day 14 -)T15:00" "End=$(day 14 -)T16:00" \
  >/dev/null || fail "pimtool modify-occurrence"
sync from-pim || fail "from-pim exited $?: $(cat "$T/err")"
[ "$(counts 3)" = "3 0" ] || fail "from-pim deleted '$(counts 3)'"
for title in Single Banner Weekly; do
  titled "$title" | grep -q '"listcell1">SD<' || fail "$title is not logged deleted on the server: $(rows)"
done
[ "$(counts 1)" = "4 0" ] || fail "from-pim added '$(counts 1)': $(rows)"
rows | grep '"listcell1">SA<' | grep -qv '"listcell">0/' && fail "an upload line has a server id: $(rows)"
[ "$(titled Fortnightly | grep -c '"listcell1">OX<')" = 1 ] || fail "from-pim: the fortnightly series is not one exception"
pim dump "$(appointment_id Moved)" | grep -q '^pattern:' && fail "the moved occurrence is still a series"
pim dump "$weekly" | grep -q "^exception:$(day 14 -) deleted$" || fail "the moved date is no deleted exception: $(pim dump "$weekly")"
record_of Weekly | grep -q "${tab}e=$(day 7)${tab}e=$(day 14)\$" || fail "the series' record: $(record_of Weekly)"
record_of Moved | grep -q "${tab}sd=$(day 14)${tab}.*${tab}st=15.0${tab}et=16.0${tab}t=${tab}" ||
  fail "the moved occurrence's record: $(record_of Moved)"
record_of Fortnightly | grep -q . && fail "the fortnightly series went up"
[ "$(records | wc -l)" = 4 ] || fail "the server's records after from-pim: $(records)"
[ "$(relations)" = 4 ] || fail "relations after from-pim: $(relations)"

# Both ways, a table of conflicts: five events made on the server come down,
# then each row changes or deletes its event on the desktop and the server.
local_number=10
for name in RowBoth RowBack RowGone RowBothGone RowRecur; do
  server new $((local_number += 1)) "sd=$(day 4)" "ed=$(day 4)" st=13.0 et=14.0 "d=$name"
done
sync both || fail "both with the rows' events exited $?: $(cat "$T/err")"
[ "$(counts 1)" = "0 5" ] || fail "both added '$(counts 1)' for the rows: $(rows)"
next_second
conflict_rows=(
  # name        desktop    server
  "RowBoth      change     change"
  "RowBack      delete     change"
  "RowGone      change     delete"
  "RowBothGone  delete     delete"
  "RowRecur     recurring  none"
)
declare -A old_local old_server
for row in "${conflict_rows[@]}"; do
  read -r name desktop remote <<<"$row"
  old_local[$name]=$(local_id ":$name")
  old_server[$name]=$(record_id "$name")
  id=$(appointment_id ":$name")
  case $desktop in
    change) pim set "$id" "Subject=$name-desktop" >/dev/null ;;
    delete) pim delete "$id" >/dev/null ;;
    recurring) pim recur "$id" RecurrenceType=1 Interval=1 DayOfWeekMask=32 >/dev/null ;;
  esac
  case $remote in
    change) server modify "${old_server[$name]}" "d=$name-server" st=13.30 ;;
    delete) server delete "${old_server[$name]}" ;;
  esac
done
sync both || fail "both with the conflicts exited $?: $(cat "$T/err")"
for row in "${conflict_rows[@]}"; do
  read -r name desktop remote <<<"$row"
  lines=$(rows | grep ">:\?$name\(-desktop\|-server\)\?&nbsp;</TD></TR>")
  case $name in
    RowBoth)  # the server wins: one line, updated on the desktop
      [ "$(grep -c . <<<"$lines")" = 1 ] && grep -q '"listcell1">OU<' <<<"$lines" || fail "$name: lines $lines"
      [ -n "$(appointment_id ":$name-server")" ] || fail "$name does not hold the server's version"
      record_of "$name-desktop" | grep -q . && fail "$name: the desktop's change went up" ;;
    RowBack)  # comes back with a new local id
      grep -q '"listcell1">OA<' <<<"$lines" || fail "$name: no line added on the desktop: $lines"
      [ -n "$(appointment_id ":$name-server")" ] || fail "$name did not come back"
      [ "$(local_id ":$name-server")" != "${old_local[$name]}" ] || fail "$name kept its local id"
      [ "$(record_of "$name-server" | wc -l)" = 1 ] || fail "$name: not one record on the server" ;;
    RowGone)  # deleted on the server, changed on the desktop: deleted
      [ -z "$(appointment_id "$name-desktop")" ] || fail "$name is still on the desktop"
      grep -q '"listcell1">OD<' <<<"$lines" || fail "$name: no line deleted on the desktop: $lines"
      record_of "$name-desktop" | grep -q . && fail "$name went up again" ;;
    RowBothGone)
      [ -z "$lines" ] || fail "$name: a line names it: $lines" ;;
    RowRecur)  # a new record, the old one deleted
      grep -q '"listcell1">SA<' <<<"$lines" || fail "$name: not uploaded as new: $lines"
      grep -q '"listcell1">SD<' <<<"$lines" || fail "$name: its old record is not deleted: $lines"
      [ -z "$(records | grep "^record${tab}i=${old_server[$name]}$tab")" ] || fail "$name: the old record stayed"
      record_of "$name" | grep -q "${tab}t=w${tab}" || fail "$name: the new record is no series: $(record_of "$name")" ;;
  esac
done
[ "$(rows | grep -vc '"listcell1">OX<')" = 5 ] || fail "the conflicts gave other lines: $(rows)"

# Nothing changed on either side: no line, and the run still waits.
started=$(date +%s%N)
sync both || fail "both without changes exited $?"
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
[ -z "$(rows | grep -v '"listcell1">OX<')" ] || fail "a run without changes wrote lines: $(rows)"
[ "$elapsed" -ge 5000 ] || fail "a run without changes took $elapsed ms"

# An event made with khal and a SUMMARY changed in its file go up.
next_second
khal new -a pim "$(day 8 -)" 10:00 11:00 Khalmade >/dev/null 2>&1 || fail "khal new"
single_file=$(grep -l '^SUMMARY:.*Single' "$T/calendar"/*.ics)
sed -i 's/^SUMMARY:.*Single/SUMMARY:Renamed/' "$single_file"
sync both || fail "both with khal's changes exited $?: $(cat "$T/err")"
record_of Khalmade | grep -q "${tab}sd=$(day 8)${tab}ed=$(day 8)${tab}st=10.0${tab}et=11.0${tab}" || fail "khal's event did not reach the server: $(records)"
record_of Renamed | grep -q . || fail "the changed SUMMARY did not reach the server: $(records)"
# A new appointment has no local id until the run gives it one: that is
# no failure, so only a verbose run says so.
grep -q "VelkarRecordID" "$T/err" && fail "a quiet run reports the missing local id: $(cat "$T/err")"
next_second
khal new -a pim "$(day 9 -)" 10:00 11:00 Khalverbose >/dev/null 2>&1 || fail "khal new"
FENWARP_VERBOSE=1 sync both || fail "the verbose run exited $?: $(cat "$T/err")"
grep -q "The appointment has no VelkarRecordID" "$T/err" || fail "the verbose run does not note the new appointment"
record_of Single | grep -q . && fail "the old SUMMARY is still on the server"

# With zws stopped every run fails and leaves the calendar as it was.
kill "$zws_pid"
wait "$zws_pid" 2>/dev/null
wait_for 10 refuses "$port" || fail "zws did not stop"
snapshot() { (cd "$T/calendar" && find . -type f | sort | xargs -d '\n' sha256sum); }
snapshot > "$T/before"
for direction in to-pim from-pim both; do
  sync "$direction"
  code=$?
  [ "$code" = 1 ] || fail "$direction without the server exited $code"
done
snapshot | cmp -s - "$T/before" || fail "the calendar directory changed without the server"

[ "$failures" = 0 ] || exit 1
echo "all calendar sync checks against qrv4.exe passed"
