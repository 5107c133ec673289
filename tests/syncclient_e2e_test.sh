#!/usr/bin/env bash
# The sync client library against qrv4.exe under zws on 127.0.0.1: a
# temporary instance laid out from the build, zws started once, its first
# user signed in by the form login; then the library's program and
# synctool's download and change with that Login cookie. Every wait is
# bounded and every process started here is ended at the end.
#
# usage: syncclient_e2e_test.sh PATH-OF-TEST-PROGRAM PATH-OF-SYNCTOOL PATH-OF-ZWS BUILD-DIR
set -u
PROGRAM=$1
SYNCTOOL=$2
ZWS=$3
BUILD=$4
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/test_lib.sh"
begin_loopback_test

serve_instance "$BUILD" "$ZWS"

SYNC_E2E_URL=$URL SYNC_E2E_LOGIN=$login timeout 120 "$PROGRAM" || fail "the library's checks failed"

tool() { timeout 30 "$SYNCTOOL" --url "$URL" --cookie-file "$T/cookie" "$@"; }
tab=$'\t'

# A new to-do item goes up under local id 7 and comes back with its fields.
out=$(tool change SyncToDo new 7 n=Buy p=2)
[ "${out%%$'\n'*}" = "result${tab}1${tab}error${tab}0${tab}status${tab}0" ] || fail "change printed '$out'"
id=$(sed -n "s/^relation${tab}\([0-9]*\)${tab}7\$/\1/p" <<<"$out")
[ -n "$id" ] || fail "change printed no relation of local id 7: '$out'"
out=$(tool download SyncToDo)
line=$(grep "^record${tab}i=$id${tab}" <<<"$out")
grep -q "${tab}n=Buy\(${tab}\|\$\)" <<<"$line" || fail "download shows no n=Buy: '$out'"
grep -q "${tab}p=2\(${tab}\|\$\)" <<<"$line" || fail "download shows no p=2: '$out'"
grep -qx "relation${tab}$id${tab}7" <<<"$out" || fail "download shows no relation $id 7: '$out'"
grep -q "^timestamp${tab}[1-9]" <<<"$out" || fail "download shows no timestamp: '$out'"

# A change and a deletion by server id; texts with escapes.
out=$(tool change SyncToDo modify "$id" 'm=two\tlines\nhere' f=1)
grep -q "^record${tab}i=$id${tab}.*${tab}f=1${tab}.*m=two\\\\tlines\\\\nhere" <<<"$(tool download SyncToDo)" ||
  fail "the modified item does not come back: '$(tool download SyncToDo)'"
out=$(tool change SyncToDo delete "$id")
grep -q "^record" <<<"$(tool download SyncToDo)" && fail "the deleted item is still there"

# Address values are keyed by their column id.
out=$(tool change SyncAddress new 3 -1=Hanako -10=h@example.com g=Friends)
card=$(sed -n "s/^relation${tab}\([0-9]*\)${tab}3\$/\1/p" <<<"$out")
[ -n "$card" ] || fail "the new card has no relation: '$out'"
line=$(tool download SyncAddress | grep "^record${tab}i=$card${tab}")
for field in 'g=Friends' '-1=Hanako' '-10=h@example.com'; do
  grep -q "${tab}$field\(${tab}\|\$\)" <<<"$line" || fail "the card lacks $field: '$line'"
done
tool change SyncAddress delete "$card" >/dev/null || fail "the card was not deleted"

# The settings are one line; a page the tool does not know is refused.
out=$(tool download SyncSetting)
grep -q "^setting${tab}schedule=0${tab}before=1${tab}after=3${tab}" <<<"$out" || fail "settings printed '$out'"
tool download Nothing >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown page was not refused"

[ "$failures" = 0 ] || exit 1
echo "all sync client checks against qrv4.exe passed"
