#!/usr/bin/env bash
# The suite has one version, written once in the top CMakeLists.txt: every
# program's --version, zws's Server header and its listening line, the
# SERVER_SOFTWARE its programs get, and zwm's About box say it, and nothing
# else on those command lines starts a program by mistake.
#
# usage: version_test.sh BUILD-DIR SOURCE-DIR
set -u
B=$(realpath "$1")
S=$2
T=$(mktemp -d)
export ZWS_HOME=$T ZWS_ADDRESS=127.0.0.1 ZWS_SERVICE_MANAGER=own
unset ZWS_CONTROL_FILE ZWS_SERVICE_NAME NOTIFY_SOCKET REQUEST_METHOD
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
zws_pid=

cleanup() {
  [ -n "$zws_pid" ] && kill "$zws_pid" 2>/dev/null && wait "$zws_pid" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

version=$(sed -n 's/^project(groupware VERSION \([0-9.]*\) .*/\1/p' "$S/CMakeLists.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no x.y.z version in CMakeLists.txt: '$version'"

# Every program with a command line, by the name it answers with.
programs=(
  "framework/qrv4.exe qrv4.exe" "bin/zws zws" "bin/zwm zwm" "tools/odbtool odbtool"
  "synccontrol/fenwarp-sync fenwarp-sync" "vdirsetup/vdirsetup vdirsetup"
  "tools/invoke/qrv4-invoke qrv4-invoke" "tools/synctool synctool" "tools/calmap/calmap calmap"
  "tools/pimtool/pimtool pimtool" "tools/mailtool/mailtool mailtool" "tools/tplcheck tplcheck"
)
for entry in "${programs[@]}"; do
  read -r path name <<<"$entry"
  out=$(cd "$T" && timeout 10 "$B/$path" --version 2>&1)
  code=$?
  [ "$code" = 0 ] || fail "$path --version exited $code: $out"
  [ "$out" = "$name $version" ] || fail "$path --version said '$out', not '$name $version'"
done

# qrv4.exe run as a CGI program answers a request, whatever its command
# line, and keeps its build number for -v.
out=$(cd "$T" && REQUEST_METHOD=GET QUERY_STRING=--version "$B/framework/qrv4.exe" --version 2>/dev/null)
grep -q "qrv4.exe $version" <<<"$out" && fail "a request got the version line: $out"
[ "$(cd "$T" && "$B/framework/qrv4.exe" -v)" = 2201 ] || fail "qrv4.exe -v no longer prints the build number"

# zws: the listening line, the Server header and the programs' SERVER_SOFTWARE.
P=$(free_port)
mkdir -p "$T/wwwroot" "$T/cgi"
printf 'hello\n' > "$T/wwwroot/a.txt"
printf '#!/bin/sh\nprintf "Content-type: text/plain\\r\\n\\r\\n%%s\\n" "$SERVER_SOFTWARE"\n' > "$T/cgi/soft.exe"
chmod +x "$T/cgi/soft.exe"
printf '[General]\nPort=%s\nRoot=%s/wwwroot\nDirs=1\n\n[Dir1]\nDir=%s/cgi\nAlias=/cgi\nRead=0\nExec=1\n' \
  "$P" "$T" "$T" > "$T/zws.ini"
"$B/bin/zws" application </dev/null >"$T/zws.out" 2>&1 &
zws_pid=$!
wait_for 10 serves "$P" || fail "zws did not serve on $P: $(cat "$T/zws.out")"
grep -qxF "Velkar-WS/$version listening on port $P" "$T/zws.out" ||
  fail "zws's listening line: $(cat "$T/zws.out")"
fetch "$P" | tr -d '\r' | grep -qxF "Server: Velkar-WS/2.0" || fail "Server header: $(fetch "$P")"
soft=$(timeout 5 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0" && printf "GET /cgi/soft.exe HTTP/1.0\r\n\r\n" >&3 && cat <&3' "$P" | tr -d '\r')
tail -n 1 <<<"$soft" | grep -qxF "Velkar-WS/2.0" || fail "SERVER_SOFTWARE: $soft"

# zwm's About box and the first line of its sheet.
out=$(printf 'about\ndump\nok\n' | "$B/bin/zwm" --script - 2>&1)
grep -qxF "100.- static enabled=1 text=\"Velkar Web Server $version\"" <<<"$out" || fail "About: $out"

[ "$failures" = 0 ] && echo "PASS: every program says version $version"
exit $((failures > 0))
