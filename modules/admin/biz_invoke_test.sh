#!/bin/sh
# The news feed and the user-data import through qrv4-invoke as the
# administrator of a fresh instance: a distribution that purges by span,
# the lock, and a user-data file imported into another user's data.
# Usage: biz_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
export TZ=UTC0
D=$(adduser dana Dana)
biz="$instance/qrv4v2/data/biz.odb"
personal="$instance/qrv4v2/data/personal/$D.odb"
admin() { run --admin --post "$@"; }
# The feed's entries by id, sorted, on one line.
messages() {
  "$odbtool" dump "$biz" | sed -n 's/.*property MessageID[^"]*"\([^"]*\)".*/\1/p' | sort | tr '\n' ' '
}
mtime() { "$odbtool" dump "$biz" | awk -F'"' '/property MTime/ { print $2 }'; }

feed="ld=2024/01/10 00:00"
admin Biz Distribute "$feed" Source=News Category=c1 Span=2 Message=m1 Subject=Old \
  TimeStamp=ts.1704412800 CategoryID=c1 Message=m2 Subject=New TimeStamp=ts.1704801600 \
  CategoryID=c1 >/dev/null
expect "m1 purged, m2 kept" 'm2 ' "$(messages)"
first=$(mtime)
admin Biz Distribute "$feed" Source=News Message=m3 Subject=Third >/dev/null
expect "the same feed time stores no entry" 'm2 ' "$(messages)"
expect "but its time" "$first" "$(mtime)"
admin Biz Distribute "ld=2024/01/15 00:00" Source=News Category=c1 Span=abc >/dev/null
expect "a span that is no number keeps seven days" 'm2 ' "$(messages)"
admin Biz Distribute "ld=2024/01/17 00:00" Source=News >/dev/null
expect "after seven days" '' "$(messages)"

expect "Lock" '1' "$(admin Biz Lock)"
expect "Lock again" '' "$(admin Biz Lock)"
expect "Lock without the administrator" 'ERROR LoginAdmin' "$(run --post Biz Lock)"

files=$(mktemp -d)
upload() {
  printf '%s' "$1" >"$files/u.csv"
  admin --file "File=$files/u.csv" System Upload File Office UserData >/dev/null
}
import() { admin System ImportUserData "ID=$D" rw=1; }
# The to-do categories are an "Items" list, whose values a dump does not
# show: the list's owner tells that the record arrived.
todo() { "$odbtool" dump "$personal" 2>/dev/null | grep -c 'child ToDo ' || true; }

upload 'Version,,5,0
User,Dana,Dana Reading,dana@example.org
ToDoCategory,Home
'
# The answer is the object that names group names the office lacks.
expect "ImportUserData" 'object [0-9]+' "$(import)"
expect "the to-do categories are there" '1' "$(todo)"
expect "Dana's reading" 'Dana Reading' "$("$odbtool" get "$instance/qrv4v2/data/office.odb" "$D" Yomi)"
expect "the file is gone" 'gone' "$([ -e "$instance/qrv4v2/file/Office/UserData" ] && echo there || echo gone)"
before=$(md5sum "$instance/qrv4v2/data/office.odb" "$personal" | awk '{ print $1 }')
upload 'User,Dana
ToDoCategory,Work
'
expect "a file beginning with User" 'ERROR 14131' "$(import)"
upload 'Version,,5,1
User,Dana
ToDoCategory,Work
'
expect "version 5,1" 'ERROR 14131' "$(import)"
upload 'Version,,5,0
User,Dana,Changed
ToDoCategory,Work
'
expect "without the administrator" 'ERROR LoginAdmin' \
  "$(run --post System ImportUserData "ID=$D" rw=1)"
expect "nothing was imported" "$before" \
  "$(md5sum "$instance/qrv4v2/data/office.odb" "$personal" | awk '{ print $1 }')"
rm -rf "$files"

finish
