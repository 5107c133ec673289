#!/bin/sh
# The cabinet's file commands through qrv4-invoke as users of a fresh
# instance with locks and backups on: an upload of several megabytes, the
# lock rules, kept generations checked byte for byte on the stored files,
# the rollback, the trash with its name rule, and the purge that takes the
# record and every stored generation.
# Usage: cabinet_files_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
cabinet="$instance/qrv4v2/data/cabinet.odb"
stored="$instance/qrv4v2/file/Cabinet"
work="$instance/work"
mkdir "$work"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
head -c 3000000 /dev/urandom >"$work/v1.bin"
head -c 70000 /dev/urandom >"$work/v2.bin"
head -c 1000 /dev/urandom >"$work/v3.bin"
printf 'other\n' >"$work/other.bin"

# file USER COMMAND WORDS...: the File command posted as that user.
file() {
  who=$1
  shift
  run --user "$who" --post File "$@"
}
# upload USER PATH COMMAND WORDS...: the same with PATH as the upload "File".
upload() {
  who=$1
  path=$2
  shift 2
  run --user "$who" --post --file "File=$path" File "$@"
}
# same STORED PATH: whether the stored file holds the bytes of PATH.
same() {
  if cmp -s "$stored/$1" "$2"; then echo same; else echo differs; fi
}
# others ID: the stored files of the cabinet but ID.
others() { ls "$stored" | grep -vx "$1" || true; }

R=$(file "$A" AddFolder Name=R)
expect "the folder R" '[0-9]+' "$R"
CAB=$("$odbtool" dump "$cabinet" | awk '$1 == "child" && $2 == "Cabinet" { print $4; exit }')
"$odbtool" set "$cabinet" "$CAB" UseLock 1 >/dev/null
"$odbtool" set "$cabinet" "$CAB" UseBack 1 >/dev/null
expect "A full, B read only" '' "$(file "$A" SetFolderAccess "FID=$R" "$A=100" "$B=10")"

F=$(upload "$A" "$work/v1.bin" Add "FID=$R" Subject=Doc Backs=1)
expect "Add prints the file" '[0-9]+' "$F"
expect "three megabytes stored under the file's id" same "$(same "$F" "$work/v1.bin")"
expect "Add without an upload" 'ERROR 10302' "$(file "$A" Add "FID=$R" Subject=x)"

expect "A locks" '' "$(file "$A" Lock "ID=$F")"
expect "A's second lock" 'ERROR 14902' "$(file "$A" Lock "ID=$F")"
expect "B's lock" 'ERROR 10103' "$(file "$B" Lock "ID=$F")"
expect "B's unlock" 'ERROR 10103' "$(file "$B" Unlock "ID=$F")"

expect "v2 under A's lock" '' "$(upload "$A" "$work/v2.bin" Upload "ID=$F")"
expect "v3 without a lock" 'ERROR 14903' "$(upload "$A" "$work/v3.bin" Upload "ID=$F")"
expect "locked again" '' "$(file "$A" Lock "ID=$F")"
expect "v3 under the lock" '' "$(upload "$A" "$work/v3.bin" Upload "ID=$F" Log=third)"
expect "the current content is v3" same "$(same "$F" "$work/v3.bin")"
E=$(others "$F")
expect "one backup, named by a log entry" '[0-9]+' "$E"
expect "the backup is v2" same "$(same "$E" "$work/v2.bin")"

expect "RollBack to v2" '' "$(file "$A" RollBack "ID=$F" "BID=$E")"
expect "the current content is v2" same "$(same "$F" "$work/v2.bin")"
V3=$(others "$F")
expect "v3 is kept" same "$(same "$V3" "$work/v3.bin")"

expect "locked for the delete" '' "$(file "$A" Lock "ID=$F")"
expect "Delete of a locked file" 'ERROR 14902' "$(file "$A" Delete "ID=$F")"
expect "unlocked" '' "$(file "$A" Unlock "ID=$F")"
expect "Delete" '' "$(file "$A" Delete "ID=$F" Log=bye)"
expect "Upload in the trash" 'ERROR 501' "$(upload "$A" "$work/v3.bin" Upload "ID=$F")"
F2=$(upload "$A" "$work/other.bin" Add "FID=$R" Subject=Doc)
expect "another Doc in R" '[0-9]+' "$F2"
expect "Restore beside it" 'ERROR 14901' "$(file "$A" Restore "FID=$R" "ID=$F")"

# The deletion 25 hours back: the next deletion purges the file.
ENTRY=$("$odbtool" dump "$cabinet" |
  awk -v f="$F" '$1 == "object" { id = $2 } $1 == "relation" && $2 == "File" && $4 == f { print id }')
expect "the removal entry" '[0-9]+' "$ENTRY"
removed=$("$odbtool" get "$cabinet" "$ENTRY" TimeStamp | sed 's/^ts\.//')
"$odbtool" set "$cabinet" "$ENTRY" TimeStamp "ts.$((removed - 90000))" >/dev/null
expect "the next deletion" '' "$(file "$A" Delete "ID=$F2")"
expect "the record is gone" '' \
  "$("$odbtool" dump "$cabinet" | awk -v f="$F" '$1 == "object" && $2 == f')"
for generation in v1 v2 v3; do
  for name in $(ls "$stored"); do
    expect "$name holds no $generation" differs "$(same "$name" "$work/$generation.bin")"
  done
done
expect "only the other file's content is left" "$F2" "$(ls "$stored")"

finish
