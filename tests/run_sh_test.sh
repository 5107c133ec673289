#!/usr/bin/env bash
# ./run.sh as the README gives it for a second instance: QRV_PORT=<port>
# lays out var/instance-<port>/ beside the others and serves it on that
# port; run again, it reuses the instance (no new passwords) and keeps its
# data. The instance made here is removed at the end.
#
# usage: run_sh_test.sh   (from anywhere; the checkout is the one it lies in)
set -u
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tests/test_lib.sh
port=$(free_port)
instance=var/instance-$port
out=$(mktemp)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
server=
stop() {
  [ -n "$server" ] && kill -TERM -- "-$server" 2>/dev/null
  [ -n "$server" ] && wait "$server" 2>/dev/null
  server=
}
cleanup() { stop; rm -rf "$instance" "$out"; }
trap cleanup EXIT
[ -e "$instance" ] && { echo "FAIL: $instance is there already"; exit 1; }

serves() { curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/scripts/qrv4.exe" | grep -q 200; }
start() {
  set -m
  QRV_PORT=$port QRV_OFFICE_ZONE= ./run.sh >"$out" 2>&1 &
  server=$!
  set +m
}

start
wait_for 300 serves || fail "the instance does not serve on $port: $(tail -5 "$out")"
grep -q "^Port=$port\$" "$instance/zws.ini" || fail "zws.ini of $instance names another port"
grep -q "Serving $instance on http://127.0.0.1:$port/" "$out" || fail "run.sh said: $(tail -3 "$out")"
grep -q "^First user: account " "$out" || fail "no first user was made"
admin=$(md5sum "$instance"/qrv4v2/data/admin | cut -d' ' -f1)
stop

start
wait_for 120 serves || fail "the instance does not serve again: $(tail -5 "$out")"
grep -q "^First user: account \|^Administrator password: " "$out" && fail "a second run made new passwords: $(grep password "$out")"
[ "$(md5sum "$instance"/qrv4v2/data/admin | cut -d' ' -f1)" = "$admin" ] ||
  fail "laying the instance out again changed its administrator password"
stop

QRV_PORT=80x ./run.sh >"$out" 2>&1
[ $? = 2 ] && grep -q "QRV_PORT must be a port number" "$out" || fail "a bad QRV_PORT was taken: $(tail -2 "$out")"
[ "$failures" = 0 ] && echo "run.sh made, served and reused $instance"
exit "$failures"
