#!/usr/bin/env bash
# synctool against qrv4.exe under zws: a temporary instance on a free
# loopback port, its first user signed in through the login form, and the
# calendar's sync page fetched without and with that login cookie.
#
# usage: synctool_qrv4_test.sh BUILD-DIR PATH-OF-SYNCTOOL PATH-OF-ZWS
set -u
BUILD=$1
SYNCTOOL=$2
ZWS=$3
T=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
started_pids=()
STATE=/dev/null
cleanup() {
  kill_started
  wait 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

port=$(free_port)
made=$(QRV_PORT=$port bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/instance.sh" "$BUILD" "$T/instance")
account=$(sed -n 's/^First user: account \([^,]*\), password: .*/\1/p' <<<"$made")
password=$(sed -n 's/^First user: account [^,]*, password: //p' <<<"$made")
[ -n "$account" ] && [ -n "$password" ] || { echo "FAIL: no first user in: $made"; exit 1; }

ZWS_HOME=$T/instance ZWS_ADDRESS=127.0.0.1 "$ZWS" application </dev/null >"$T/zws.out" 2>&1 &
started_pids+=($!)
wait_for 10 answers "$port" || { echo "FAIL: zws did not start"; cat "$T/zws.out"; exit 1; }
URL=http://127.0.0.1:$port/scripts/qrv4.exe

# Without a login the sync page answers the error line of 10101.
out=$(timeout 30 "$SYNCTOOL" --url "$URL" get 'page=SyncCalendar&label=T')
[ "${out%%$'\n'*}" = 'result 0 error 21 status 10101' ] || fail "without a cookie: '$out'"

# The form login, as a browser signs in; its Login cookie goes into a file.
headers=$(timeout 30 curl -s -o /dev/null -D - --data-urlencode "_Account=$account" \
  --data-urlencode "Password=$password" --data '_System=Login&_Login=1&page=QVIndex' "$URL")
login=$(tr -d '\r' <<<"$headers" | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p' | head -n 1)
[ -n "$login" ] || fail "the form login set no Login cookie: $headers"
printf '%s\n' "$login" > "$T/cookie"

out=$(timeout 30 "$SYNCTOOL" --url "$URL" --cookie-file "$T/cookie" get 'page=SyncCalendar&label=T')
[ "${out%%$'\n'*}" = 'result 1 error 0 status 0' ] || fail "with the login cookie: '$out'"
grep -qx 'relation' <<<"$out" || fail "no relation line in: '$out'"

[ "$failures" = 0 ] || exit 1
echo "all synctool checks against qrv4.exe passed"
