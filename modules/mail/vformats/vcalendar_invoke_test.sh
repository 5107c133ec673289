#!/bin/sh
# Schedule events written as vCalendar drafts through qrv4-invoke at a
# fixed request time, each draft file compared byte for byte with its
# golden in tests/mail/golden/ (NAME.vcs) and read by two independent
# readers, whose print of names, parameters and decoded values is compared
# with NAME.dump: libical's vCalendar 1.0 reader (which refuses the quoted
# CN of ATTENDEE that the format keeps, so it reads the file without those
# lines) and python3-vobject (the whole file). QRV_UPDATE_GOLDEN=1 writes
# the goldens instead.
# Usage: vcalendar_invoke_test.sh ODBTOOL QRV4_INVOKE [VOBJECT_DUMP]
set -u
odbtool=$1
invoke=$2
vcal_dump=${3:-}
export TZ=UTC0
here=$(cd "$(dirname "$0")" && pwd)
golden="$here/../../../tests/mail/golden"
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
. "$here/../../../tests/invoke_lib.sh"
. "$here/../../schedule/commands/calendar_invoke_lib.sh"
A=$(adduser ann "Ann Lee")
B=$(adduser bob Bob)
office_db=$(ls "$data"/* | grep -i '/office\.odb$')
"$odbtool" set "$office_db" "$A" Mail a@x.test >/dev/null
"$odbtool" set "$office_db" "$B" Mail b@y.test >/dev/null

entry() { cal --user "$A" Calendar Entry SH=1 "$@"; }
make_vcal() { cal --user "$A" Mail MakeVCalendar "$@"; }
draft_file() { printf '%s' "$instance/qrv4v2/file/Personal/$A/$1"; }

# The readers' print of a draft file.
readers() {
  if [ -n "$vcal_dump" ]; then
    echo "libical, without the ATTENDEE lines:"
    grep -v '^ATTENDEE' "$1" >"$instance/without-attendees.vcs"
    "$vcal_dump" "$instance/without-attendees.vcs"
  fi
  echo "vobject:"
  "$python" - "$1" <<'PY'
import sys, vobject
def show(component, prefix):
    for child in component.getChildren():
        if isinstance(child, vobject.base.Component):
            print(prefix + child.name)
            show(child, prefix + child.name + ".")
            continue
        params = "".join(";%s=%s" % (k, ",".join(v)) for k, v in sorted(child.params.items()))
        value = child.value if isinstance(child.value, str) else repr(child.value)
        print("%s%s%s=%s" % (prefix, child.name, params, value.encode("unicode_escape").decode()))
for calendar in vobject.readComponents(open(sys.argv[1], newline="").read()):
    print(calendar.name)
    show(calendar, calendar.name + ".")
PY
}

# golden NAME EVENT KEY: the draft of the event read by the key matches
# NAME.vcs, and libical's reading of it NAME.dump.
golden() {
  id=$(make_vcal "$2" "$3")
  expect "$1: MakeVCalendar prints a draft id" '[1-9][0-9]*' "$id"
  file=$(draft_file "$id")
  if [ "${QRV_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$file" "$golden/$1.vcs"
    readers "$file" >"$golden/$1.dump"
    return 0
  fi
  expect "$1: the draft equals its golden" 'same' \
    "$(cmp "$file" "$golden/$1.vcs" >&2 && echo same)"
  expect "$1: the readers read it as its golden says" 'same' \
    "$(readers "$file" | diff "$golden/$1.dump" - >&2 && echo same)"
  if [ -n "$vcal_dump" ]; then
    expect "$1: libical refuses the quoted CN" '1' "$("$vcal_dump" "$file" >/dev/null; echo $?)"
  fi
}

memo=$(printf 'Bring the figures\r\nand the plan')
E=$(entry RP=1 Date=da.2030.5.8 Type=week Week=week WDay=3 SetTime=tm.9.0.0 EndTime=tm.10.30.0 \
  Limit=1 LimitDate=da.2030.6.26 "UID=$A" "UID=$B" Event=Meeting "Detail=Weekly review" \
  "Memo=Room 4")
golden weekly "$E" da.2030.5.15
id=$(run --post --now "$now" --stz JST-9 --user "$A" Mail MakeVCalendar "$E" da.2030.5.15)
expect "nine hours ahead, the draft still holds the server zone's times" 'same' \
  "$(cmp "$(draft_file "$id")" "$golden/weekly.vcs" >&2 && echo same)"
E=$(cal --user "$A" Calendar Entry BN=1 SH=1 SetDate=da.2030.5.1 EndDate=da.2030.5.3 "UID=$A" \
  Event=Trip Detail=Osaka)
golden banner "$E" da.2030.5.2
E=$(entry RP=1 Date=da.2030.5.6 Type=day SetTime=tm.8.30.0 EndTime=tm.8.45.0 Limit=0 "UID=$A" \
  Event=Standup)
golden daily "$E" da.2030.5.7
E=$(entry RP=1 Date=da.2030.5.6 Type=week Week=twoweek WDay=1 SetTime=tm.14.0.0 \
  EndTime=tm.15.0.0 Limit=0 "UID=$A" Event=Review)
golden twoweek "$E" da.2030.5.6
E=$(entry SetDate=da.2030.5.3 EndDate=da.2030.5.3 SetTime=tm.10.0.0 EndTime=tm.11.0.0 "UID=$A" \
  Private=1 "Detail=Plan" "Memo=$memo")
golden memo "$E" da.2030.5.3
E=$(entry SetDate=da.2030.5.3 EndDate=da.2030.5.3 SetTime=tm.13.0.0 EndTime=tm.14.0.0 "UID=$B" \
  Detail=Call)
golden one-member "$E" da.2030.5.3
E=$(entry SetDate=da.2030.5.9 EndDate=da.2030.5.10 "UID=$A" Detail=Away)
golden date-only "$E" da.2030.5.9

expect "another day finds no event" 'ERROR 501' "$(make_vcal "$E" da.2030.5.20)"
expect "one argument answers false" '0' "$(make_vcal "$E")"
expect "nobody logged in" 'ERROR 10102' "$(cal Mail MakeVCalendar "$E" da.2030.5.9)"
finish
