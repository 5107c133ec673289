#!/bin/sh
# A weekly calendar record made an appointment by calmap, as khal lists it,
# and the record calmap makes of it again.
# Usage: calmap_test.sh CALMAP
set -eu
calmap=$1
command -v khal >/dev/null 2>&1 || { echo "khal is missing"; exit 77; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TZ=UTC HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
export FENWARP_REGISTRY_DIR="$dir/registry"
mkdir -p "$dir/calendar"
fail() { echo "FAIL: $*"; exit 1; }
cat > "$dir/khal.conf" <<CONF
[calendars]
[[pim]]
path = $dir/calendar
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
path = $dir/khal.db
CONF
cal() { "$calmap" --calendar "$dir/calendar" "$@"; }

# Mondays from 4 to 25 January 2027, without the 11th and the 18th.
fields='sd=2027.1.4 ed=2027.1.25 st=9.0 et=10.30 t=w n=1 p=0 b=0 c=Team d=Weekly[Room-1] m=Agenda e=2027.1.11 e=2027.1.18'
id=$(cal to-pim $fields) || fail "to-pim failed"
[ -n "$id" ] || fail "to-pim printed no id"

listed=$(khal -c "$dir/khal.conf" list --format '{start} {end} {title} [{location}]' 2027-01-01 2027-02-01 | grep Team || true)
[ "$(echo "$listed" | grep -c Team)" -eq 2 ] || fail "khal lists: $listed"
echo "$listed" | grep -q '^2027-01-04 09:00 2027-01-04 10:30 Team:Weekly \[Room-1\]' || fail "the first occurrence: $listed"
echo "$listed" | grep -q '^2027-01-25 09:00 2027-01-25 10:30 Team:Weekly' || fail "the last occurrence: $listed"

record=$(cal from-pim "$id") || fail "from-pim failed"
expected="record	i=0	ts=0	pd=2027.1.4	sd=2027.1.4	ed=2027.1.25	st=9.0	et=10.30	t=w	n=1	p=0	b=0	c=Team	d=Weekly[Room-1]	m=Agenda	e=2027.1.11	e=2027.1.18"
[ "$record" = "$expected" ] || fail "from-pim gives
$record
instead of
$expected"

# The appointment's log line and the record's.
export FENWARP_LOCALE_IDATE=0 FENWARP_LOCALE_ITIME=0 FENWARP_LOCALE_ITIMEMARKPOSN=0 FENWARP_LOCALE_ITLZERO=0
log=$(cal log "$id")
[ "$log" = "Recurring	Team:Weekly	1/4/2027  9:0:0 AM	1/4/2027  10:30:0 AM" ] || fail "the appointment's log line: $log"
log=$(FENWARP_LOCALE_IDATE=2 FENWARP_LOCALE_ITIME=1 FENWARP_LOCALE_ITLZERO=1 cal log-record b=1 t=w sd=2027.5.1 ed=2027.5.3 d=Off)
[ "$log" = "All Day	Off	2027/5/1  00:00:00	2027/5/3  00:00:00" ] || fail "the record's log line: $log"

# Words calmap cannot read change nothing, and a record it cannot convert
# (no start date) leaves no appointment behind.
if cal to-pim sd=2027.1.32 >/dev/null 2>&1; then fail "a bad date was taken"; fi
status=0
cal to-pim t=w n=1 st=9.0 >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a record without a start date gave $status"
[ "$(ls "$dir/calendar" | grep -c '\.ics$')" -eq 1 ] || fail "a bad record left an appointment"
echo "calmap: ok"
