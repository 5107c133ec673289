#!/bin/sh
# The "Sync" commands through qrv4-invoke as two users of a fresh
# instance: the relation store, the device settings and the upload's login.
# Usage: sync_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
personal="$instance/qrv4v2/data/personal/$A.odb"
as_a() { run --user "$A" --post Sync "$@"; }
dump() { "$odbtool" dump "$personal"; }

expect "SetRelation prints the relation time" '100' \
  "$(as_a SetRelation App=X Label=T rt=ts.100 i=3 s=7 i=4 i=5 s=9)"
expect "ViewRelation prints the time and the one pair" 'ts.100;3,7;' \
  "$(as_a ViewRelation App=X Label=T | tr -d '\r' | tr '\n' ';')"
expect "another user has no such relation" '' "$(run --user "$B" --post Sync ViewRelation App=X Label=T)"
expect "SetRelation without rt" '0' "$(as_a SetRelation App=X Label=T i=3 s=7)"
expect "ViewRelation after it" 'ts.0;3,7;' "$(as_a ViewRelation App=X Label=T | tr -d '\r' | tr '\n' ';')"
expect "SetRelation without a label does nothing" '' "$(as_a SetRelation App=X rt=ts.5)"
expect "an unknown command answers nothing" '' "$(as_a Resync)"

# path NAME...: the id of the object at that path of children from the root.
path() {
  id=1
  for name in "$@"; do id=$(child "$id" "$name"); done
  echo "$id"
}
settings() { path Personal Sync Config "$1"; }

as_a Config schedule=1 ScheduleStyle=Sync ScheduleFrom=2 ScheduleTo=6 >/dev/null
S=$(settings schedule)
expect "Config stores the schedule group" 'Sync,2,6' \
  "$(property "$S" Style),$(property "$S" From),$(property "$S" To)"
as_a Config schedule=1 ScheduleStyle=Down >/dev/null
expect "a group switched on loses what it was not given" 'Down,,' \
  "$(property "$S" Style),$(property "$S" From),$(property "$S" To)"
as_a Config schedule= ScheduleStyle=Off >/dev/null
expect "an empty group value changes nothing" 'Down' "$(property "$S" Style)"
as_a Config Address=1 AddressStyle=Sync >/dev/null
expect "an address record without DType is Palm's" 'Palm' "$(property "$(settings Address)" DType)"
expect "its item record is made" 'Record' \
  "$(object "$(path Personal Sync Config Address PalmItems)" | awk '$1 == "object" { print $6 }')"
expect "the Palm zone" 'JST-9' "$(as_a Config PalmSyncTimezone=JST-9 >/dev/null; as_a PalmSyncTimezone)"

expect "an upload without a login" 'ERROR 10101' "$(run --post Sync Schedule i=0 sd=da.2030.5.1 i=0)"
expect "an upload with one" '0' "$(as_a Schedule i=0 sd=da.2030.5.1 i=0 | tr -d '\r')"
finish
