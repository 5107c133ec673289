#!/bin/sh
# The phone memo commands through qrv4-invoke at a fixed request time: they
# need a logged-in user, and a memo entered without a call time is stamped
# with the request time.
# Usage: memo_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
calendar_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/calendar\.odb$')
now=2030-05-06T09:00:00
# The request time in the server zone, which is this process's zone too.
stamp=$(date -d "${now%T*} ${now#*T}" +%s)

expect "EntryMemo without a user" 'ERROR 10102' \
  "$(run --post --now "$now" Calendar EntryMemo "ID=$B" Whom=Oda)"
expect "SetUserMemoForward without a user" 'ERROR 10102' \
  "$(run --post --now "$now" Calendar SetUserMemoForward MemoForward=1)"
expect "EntryMemo as A" '' \
  "$(run --post --user "$A" --now "$now" Calendar EntryMemo "ID=$B" Whom=Oda Request=Call)"
expect "the memo's call time is the request time" "    property CTime = timestamp \"ts.$stamp\"" \
  "$("$odbtool" dump "$calendar_db" | grep 'property CTime')"
expect "B has one unread memo" '1' \
  "$("$odbtool" dump "$calendar_db" | grep -c 'property UnreadMemos = int "1"' || true)"
expect "a moment that is no moment is wrong use" '2' \
  "$("$invoke" --instance "$instance" --now 2030-05-06T25:00:00 Calendar EntryMemo >/dev/null 2>&1 ||
    echo $?)"

finish
