#!/usr/bin/env bash
# zwm as an administrator uses it from a shell: scripts of the manager's
# dialogs, and starting, stopping and reloading the real zws through our
# own service manager and through the control file. Runs on free loopback
# ports in a temporary server directory; every wait is bounded and every
# process started here is ended at the end.
#
# usage: zwm_commands_test.sh PATH-OF-ZWM   (zws lies beside it)
set -u
M=$1
Z=$(dirname "$M")/zws
T=$(mktemp -d)
HOLDER_HOME=$(mktemp -d)
export ZWS_HOME=$T ZWS_ADDRESS=127.0.0.1 ZWS_SERVICE_MANAGER=own
# The service runs as whoever runs the test (root included): the service's
# own user is zws_service_user_test.sh's concern.
export ZWS_USER=$(id -un)
unset ZWS_CONTROL_FILE ZWS_SERVICE_NAME NOTIFY_SOCKET
STATE=$T/VelkarWebServer.state
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
started_pids=()

cleanup() {
  kill_started
  # A server that zwm started on the control-file path runs in $T.
  local dir
  for dir in /proc/[0-9]*; do
    [ "$(cat "$dir/comm" 2>/dev/null)" = zws ] && [ "$(readlink "$dir/cwd")" = "$T" ] &&
      kill -9 "${dir#/proc/}" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$T" "$HOLDER_HOME"
}
trap cleanup EXIT

P1=$(free_port)
P2=$(free_port)
P3=$(free_port)
mkdir -p "$T/wwwroot" "$T/logs"
printf 'hello\n' > "$T/wwwroot/a.txt"
printf '[General]\nPort=%s\nRoot=%s/wwwroot\n' "$P1" "$T" > "$T/zws.ini"
cp "$T/zws.ini" "$T/zws.ini.first"

# zwm runs a script of its dialogs.
script() { printf '%s\n' "$@" | "$M" --script -; }

out=$(script "page 133" "click 1004" "set 1002 /srv/docs/" "set 1008 docs/" "check 1009 1" ok dump)
[ $? = 0 ] || fail "adding an alias failed"
grep -qxF '133.1002.row0 "/srv/docs" "/docs" selected=0' <<<"$out" || fail "no new row: $out"
grep -qxF 'sheet page=133 apply=1' <<<"$out" || fail "Apply not enabled: $out"
cmp -s "$T/zws.ini" "$T/zws.ini.first" || fail "zws.ini changed without Apply"

out=$(script "page 133" "click 1004" "set 1002 /srv/root" "set 1008 /" ok dump)
grep -q '133.1002.row' <<<"$out" && fail "Virtual Path / added a row: $out"

out=$(script "page 133" "click 1004" "set 1002 /srv/docs" "set 1008 docs" ok "select 1002 0" \
  "click 1005" dump)
grep -q '133.1002.row' <<<"$out" && fail "Delete left the row: $out"
grep -qxF '133.1005 button enabled=0 text="&Delete.."' <<<"$out" || fail "Delete enabled: $out"
grep -qxF '133.1006 button enabled=0 text="&Properties.."' <<<"$out" || fail "Properties enabled: $out"

out=$(script "page 133" "click 1004" "set 1002 /srv/docs" "set 1008 docs" ok "select 1002 0" \
  "click 1006" "set 1008 /" ok apply)
[ $? = 0 ] || fail "changing the alias to / failed"
grep -qxF 'Alias=/' "$T/zws.ini" || fail "zws.ini lacks Alias=/: $(cat "$T/zws.ini")"
out=$(script "page 133" dump)
grep -q '133.1002.row' <<<"$out" && fail "an alias / was loaded: $out"

out=$(script "page 129" "check 1007 0" dump "check 1007 1" dump)
grep -qxF '129.1008 static enabled=1 text="NC.log"' <<<"$out" || fail "no NC.log: $out"
[ "$(grep -c '129.1008 static enabled=1 text="NCyymmdd.log"' <<<"$out")" = 1 ] ||
  fail "no NCyymmdd.log after checking again: $out"

out=$(script about dump ok)
[ $? = 0 ] || fail "the About box failed"
grep -qxF "100.- static enabled=1 text=\"Velkar Web Server $("$M" --version | sed -n 's/^zwm //p')\"" <<<"$out" || fail "About: $out"
grep -qxF '100.- static enabled=1 text="Copyright (C) Velkar Corporation"' <<<"$out" ||
  fail "About: $out"

err=$(script "page 133" "click 1005" 2>&1 >/dev/null)
code=$?
[ "$code" = 2 ] || fail "a disabled control exited $code"
[ "$err" = "zwm: line 2: control 1005 is disabled" ] || fail "disabled control said: $err"

"$M" </dev/null >/dev/null 2>&1
code=$?
[ "$code" = 2 ] || fail "zwm without arguments exited $code"

# A manager killed while it saved left its temporary file: the next one
# sweeps it, and leaves a live writer's and the settings alone.
sleep 0 & ended=$!
wait "$ended"
printf 'Port=1\n' > "$T/zws.ini.~$ended.0"
printf 'Port=1\n' > "$T/zws.ini.~$$.0"
cp "$T/zws.ini" "$T/zws.ini.before"
"$M" status >/dev/null
[ -e "$T/zws.ini.~$ended.0" ] && fail "zwm left a killed manager's temporary file"
[ -e "$T/zws.ini.~$$.0" ] || fail "zwm swept a live process's temporary file"
cmp -s "$T/zws.ini" "$T/zws.ini.before" || fail "the sweep changed zws.ini"
rm -f "$T/zws.ini.~$$.0" "$T/zws.ini.before"

# Not installed: nothing to start.
printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLogDir=%s/logs\nLogDaily=0\n' "$P1" "$T" "$T" > "$T/zws.ini"
out=$("$M" start)
code=$?
[ "$code" = 1 ] || fail "start without a service exited $code"
[ "$out" = "Status : Stop" ] || fail "start without a service said: $out"

# The installed service: the port page reloads it, the commands control it.
"$Z" install >/dev/null || fail "zws install failed"
wait_for 5 serves "$P1" || fail "the service does not serve"
out=$(script "page 135" "set 1010 $P2" apply dump)
grep -qxF "Port=$P2" "$T/zws.ini" || fail "zws.ini lacks the new port"
grep -qxF '135.1002 static enabled=1 text="Status : Running"' <<<"$out" || fail "after apply: $out"
grep -qxF '135.1000 button enabled=1 text="Stop"' <<<"$out" || fail "after apply: $out"
wait_for 5 serves "$P2" || fail "the new port does not answer"
wait_for 5 refuses "$P1" || fail "the old port still answers"

out=$("$M" status)
code=$?
wanted="Status : Running
It runs as user $ZWS_USER."
# Root is named, and warned of.
[ "$ZWS_USER" = root ] && wanted+="
Warning: it runs as root, and so does every program it runs. As root, ZWS_HOME=$T zws install (after zws remove for one installed with ZWS_USER=root) gives it a user of its own and hands it its data."
[ "$code" = 0 ] && [ "$out" = "$wanted" ] || fail "status: $code $out"
out=$(timeout 20 "$M" stop)
code=$?
[ "$code" = 0 ] && [ "$out" = "Status : Stop" ] || fail "stop: $code $out"
refuses "$P2" || fail "the port still answers after stop"
out=$("$M" status)
code=$?
[ "$code" = 3 ] && [ "$out" = "Status : Stop" ] || fail "status when stopped: $code $out"
out=$(timeout 20 "$M" start)
code=$?
[ "$code" = 0 ] && [ "$out" = "Status : Running" ] || fail "start: $code $out"
serves "$P2" || fail "the started service does not serve"
out=$("$M" reload)
code=$?
[ "$code" = 0 ] && [ "$out" = "Status : Running" ] || fail "reload: $code $out"
echo ok | "$Z" remove >/dev/null || fail "zws remove failed"
wait_for 5 refuses "$P2" || fail "the removed service still answers"

# The control-file path: zwm creates zws.srv and starts zws beside itself.
export ZWS_CONTROL_FILE=1
out=$(timeout 20 "$M" start)
code=$?
[ "$code" = 0 ] && [ "$out" = "Status : Running" ] || fail "control-file start: $code $out"
[ -e "$T/zws.srv" ] || fail "no zws.srv"
serves "$P2" || fail "the control-file server does not serve"
out=$(timeout 20 "$M" stop)
code=$?
[ "$code" = 0 ] && [ "$out" = "Status : Stop" ] || fail "control-file stop: $code $out"
wait_for 2 refuses "$P2" || fail "the control-file server still answers"

# With the port held elsewhere the server cannot take the file back.
printf '[General]\nPort=%s\nRoot=%s\n' "$P3" "$HOLDER_HOME" > "$HOLDER_HOME/zws.ini"
ZWS_CONTROL_FILE= ZWS_HOME=$HOLDER_HOME "$Z" application </dev/null >/dev/null 2>&1 &
started_pids+=($!)
wait_for 5 answers "$P3" || fail "the port holder did not start"
printf '[General]\nPort=%s\nRoot=%s/wwwroot\n' "$P3" "$T" > "$T/zws.ini"
out=$(timeout 20 "$M" start)
code=$?
[ "$code" = 1 ] && [[ "$out" == "Status : Stop"* ]] || fail "start on a busy port: $code $out"
[ -e "$T/zws.srv" ] && fail "zws.srv left behind after a busy port"
# The status then says why the server stopped.
out=$("$M" status)
[ $? = 3 ] && [ "$out" = "Status : Stop
It stopped because TCP port $P3 cannot be opened: EADDRINUSE (Address already in use)." ] ||
  fail "status after a busy port: $out"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
