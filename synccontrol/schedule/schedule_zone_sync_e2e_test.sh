#!/usr/bin/env bash
# The calendar sync across zones, end to end: events entered on the server
# in one zone (synctool in that zone, as a user there enters them) go down
# to a desktop in another (fenwarp-sync with that TZ), whose files Python's
# icalendar and zoneinfo and khal read back at the same instants; the
# desktop's own files (a TZID of the creator's zone, UTC, floating, all
# day) and what came down go up again, and the server holds each at its
# instant, a series in its own zone. Expected values come from
# zone_sync_check.py, which knows none of the sync's code. A file of two
# events is refused whole. Every process started here is ended at the end.
#
# usage: schedule_zone_sync_e2e_test.sh FENWARP-SYNC SYNCTOOL ZWS BUILD-DIR
set -u
FS=$1
SYNCTOOL=$2
ZWS=$3
BUILD=$4
PY=/usr/bin/python3
command -v khal >/dev/null 2>&1 || { echo "khal is missing"; exit 77; }
"$PY" -c 'import icalendar, zoneinfo, dateutil' 2>/dev/null || { echo "python3-icalendar is missing"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tests/test_lib.sh"
begin_loopback_test
prepare_desktop
CHECK="$PY $here/zone_sync_check.py"

serve_instance "$BUILD" "$ZWS"
# Months around today as wide as the settings go, so that the table's
# dates of 2027 fall in the synced span.
save_desktop_sync_settings 'schedule=1&ScheduleStyle=Sync&ScheduleFrom=12&ScheduleTo=12'

tool() { timeout 30 "$SYNCTOOL" --url "$URL" --cookie-file "$T/cookie" --label Tool "$@"; }
sync_as() {  # ZONE DIRECTION CALENDAR-DIR
  TZ=$1 timeout 90 "$FS" --server-url "$URL" --cookie-file "$T/cookie" --contacts "$T/contacts" \
    --calendar "$3" schedule "$2" >"$T/out" 2>"$T/err"
}

# viewer: the creators whose events its desktop gets. Every zone of the
# table is a viewer and a creator.
table=(
  "America/New_York Australia/Sydney Asia/Kathmandu"
  "Australia/Sydney America/New_York America/Santiago"
  "Europe/London Pacific/Chatham Asia/Tokyo"
  "Asia/Tokyo Europe/London Australia/Lord_Howe"
  "UTC Asia/Tokyo Australia/Sydney"
  "Asia/Kathmandu America/New_York"
  "Australia/Lord_Howe Europe/London"
  "Pacific/Chatham America/Santiago"
  "America/Santiago Pacific/Chatham"
)
for row in "${table[@]}"; do
  read -r viewer creators <<<"$row"
  tag=${viewer//\//_}
  dir=$T/calendar-$tag
  mkdir -p "$dir"
  for creator in $creators; do
    mapfile -t words < <($CHECK server-words "$viewer" "$creator")
    tool --zone "$creator" change SyncCalendar "${words[@]}" >"$T/tool" 2>&1 ||
      fail "$creator: the server events were not entered: $(cat "$T/tool")"
  done
  # Down: the files hold each event at its instant in a zone they name.
  sync_as "$viewer" to-pim "$dir" || fail "$viewer: to-pim exited $?: $(cat "$T/err")"
  # shellcheck disable=SC2086
  $CHECK check-files "$dir" "$viewer" $creators >"$T/expected" 2>"$T/mismatch" ||
    fail "$viewer: the downloaded files: $(cat "$T/mismatch")"
  cat > "$T/khal.conf" <<CONF
[calendars]
[[pim]]
path = $dir
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = $viewer
default_timezone = $viewer
[sqlite]
path = $T/khal-$tag.db
CONF
  listed=$(khal -c "$T/khal.conf" list --format '{start} {title}' 2027-04-03 4d 2>&1)
  while read -r day time title; do
    grep -q "^$day $time :$title\$" <<<"$listed" ||
      fail "$viewer: khal does not list $title at $day $time: $listed"
  done <"$T/expected"
  # Up: the desktop's own files and what came down, read in their zones.
  # shellcheck disable=SC2086
  $CHECK write-files "$dir" "$viewer" $creators
  sync_as "$viewer" from-pim "$dir" || fail "$viewer: from-pim exited $?: $(cat "$T/err")"
  tool --zone UTC download SyncCalendar >"$T/records" || fail "$viewer: the download failed"
  # shellcheck disable=SC2086
  $CHECK check-records "$T/records" "$viewer" $creators 2>"$T/mismatch" ||
    fail "$viewer: the uploaded records: $(cat "$T/mismatch")"
done

# A file of two events goes neither up in part nor unannounced: the run
# refuses the calendar, says which file, and changes nothing.
dir=$T/calendar-two
mkdir -p "$dir"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//two//EN\r\nBEGIN:VEVENT\r\nUID:a1\r\nSUMMARY:First\r\nDTSTART:20270405T100000Z\r\nDTEND:20270405T110000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:a2\r\nSUMMARY:Second\r\nDTSTART:20270406T100000Z\r\nDTEND:20270406T110000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$dir/two.ics"
tool --zone UTC download SyncCalendar >"$T/before"
sync_as UTC from-pim "$dir"
code=$?
[ "$code" = 1 ] || fail "the file of two events exited $code"
grep -q "two.ics holds 2 events" "$T/err" || fail "the refusal does not name the file: $(cat "$T/err")"
tool --zone UTC download SyncCalendar >"$T/after"
diff <(grep '^record' "$T/before") <(grep '^record' "$T/after") >/dev/null ||
  fail "the refused run changed the server: $(diff "$T/before" "$T/after")"
grep -q 'SUMMARY:Second' "$dir/two.ics" || fail "the refused file lost its second event"

[ "$failures" = 0 ] || exit 1
echo "all zone table checks of the calendar sync passed"
