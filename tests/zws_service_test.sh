#!/usr/bin/env bash
# The zws command line as an administrator uses it: install, control,
# remove and uninstall the service of a server directory with our own
# service manager, and the control-file mode. Runs the real zws on free
# loopback ports in a temporary server directory; every wait is bounded and
# every process started here is ended at the end.
#
# usage: zws_service_test.sh PATH-OF-ZWS
set -u
Z=$1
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
  wait 2>/dev/null
  rm -rf "$T" "$HOLDER_HOME"
}
trap cleanup EXIT

set_port() {
  printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLogDir=%s/logs\nLogDaily=0\n' "$1" "$T" "$T" > "$T/zws.ini"
}
service_pid() { state Pid; }
alive() { [ -e "/proc/$1" ] && ! grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
gone() { ! alive "$1"; }
state_is() { [ "$(state State)" = "$1" ]; }

P1=$(free_port)
P2=$(free_port)
P3=$(free_port)
mkdir -p "$T/wwwroot" "$T/logs"
printf 'hello\n' > "$T/wwwroot/a.txt"
set_port "$P1"

# A program started by hand is no service: it says so and writes nothing.
out=$("$Z" 2>&1)
code=$?
[ "$code" = 1 ] || fail "bare zws exited $code"
[[ "$out" == *"started by hand there is no service to run"* ]] || fail "bare zws said: $out"
[ -e "$STATE" ] && fail "bare zws wrote a status"

# A home that is not there is named, not registered.
out=$(ZWS_HOME=$T/missing "$Z" install 2>&1)
[ $? = 2 ] || fail "install into a missing directory succeeded"
[ "$out" = "zws: ZWS_HOME names $T/missing, which is not a directory zws can read" ] ||
  fail "missing directory: $out"

# Install starts the service, detached from us.
out=$("$Z" INSTALL)
[ $? = 0 ] || fail "INSTALL failed"
[ "$out" = "Added Velkar Web Server to Service Control Manager." ] || fail "INSTALL said: $out"
wait_for 3 state_is 4 || fail "not running within 3 s: $(cat "$STATE")"
serves "$P1" || fail "the service does not serve"
pid=$(service_pid)
sid=$(awk '{print $6}' "/proc/$pid/stat")
own_sid=$(awk '{print $6}' /proc/$$/stat)
[ "$sid" != "$own_sid" ] || fail "the service runs in the installer's session"
[ "$(state CheckPoint)" = 0 ] && [ "$(state WaitHint)" = 0 ] || fail "running status: $(cat "$STATE")"

out=$("$Z" install 2>&1)
[ $? = 1 ] || fail "a second install succeeded"
[ "$out" = "Failed to create Service." ] || fail "second install said: $out"

# Another home whose port is taken (by the running service) is refused
# with the reason, and nothing is registered there.
other=$(mktemp -d)
printf '[General]\nPort=%s\nRoot=%s\n' "$P1" "$other" > "$other/zws.ini"
out=$(ZWS_HOME=$other "$Z" install 2>&1)
[ $? = 1 ] || fail "install on a taken port succeeded"
[ "$out" = "Failed to create Service: TCP port $P1 cannot be opened: EADDRINUSE (Address already in use)." ] ||
  fail "install on a taken port said: $out"
[ -e "$other/VelkarWebServer.state" ] && fail "install on a taken port left a state"
rm -rf "$other"

# A saved port and a reload move the listener.
set_port "$P2"
kill -HUP "$pid"
wait_for 5 serves "$P2" || fail "reload did not move to the new port"
wait_for 5 refuses "$P1" || fail "the old port still answers"
set_port "$P1"
kill -HUP "$pid"
wait_for 5 serves "$P1" || fail "reload did not move back"

# Remove asks first; no answer removes nothing.
"$Z" remove </dev/null >/dev/null
[ $? = 1 ] || fail "remove without an answer succeeded"
[ -e "$T/VelkarWebServer.svc" ] || fail "remove without an answer removed the service"
state_is 4 || fail "remove without an answer stopped the service"
out=$(echo ok | "$Z" remove)
[ $? = 0 ] || fail "remove failed"
[[ "$out" == *"Velkar Web Server was successfully removed from Service Control Manager." ]] ||
  fail "remove said: $out"
wait_for 5 gone "$pid" || fail "the service still runs after remove"
[ -e "$T/VelkarWebServer.svc" ] && fail "registration left after remove"
out=$(echo ok | "$Z" remove 2>&1)
[ $? = 1 ] || fail "removing a removed service succeeded"
[[ "$out" == *"Failed to open Service." ]] || fail "second remove said: $out"

# Uninstall: one question, then the command, started without a shell.
"$Z" install >/dev/null || fail "install again failed"
wait_for 3 state_is 4 || fail "not running again"
pid=$(service_pid)
"$Z" uninstall /bin/touch "$T/y" </dev/null >/dev/null
sleep 0.5
[ -e "$T/y" ] && fail "uninstall without an answer ran the command"
[ -e "$T/VelkarWebServer.svc" ] || fail "uninstall without an answer removed the service"
out=$(echo ok | "$Z" uninstall /bin/touch "$T/x")
[ $? = 0 ] || fail "uninstall failed"
questions=$(grep -o "Do you really want to uninstall Velkar Web Server?" <<<"$out" | wc -l)
[ "$questions" = 1 ] || fail "uninstall asked $questions times: $out"
wait_for 5 test -e "$T/x" || fail "the uninstall command did not run"
[ -e "$T/VelkarWebServer.svc" ] && fail "uninstall left the registration"
wait_for 5 gone "$pid" || fail "the service still runs after uninstall"

# A reload onto a port held by another server stops the service cleanly.
printf '[General]\nPort=%s\nRoot=%s\n' "$P3" "$HOLDER_HOME" > "$HOLDER_HOME/zws.ini"
ZWS_HOME=$HOLDER_HOME "$Z" application </dev/null >/dev/null 2>&1 &
started_pids+=($!)
wait_for 5 answers "$P3" || fail "the port holder did not start"
"$Z" install >/dev/null || fail "install for the busy port failed"
wait_for 3 state_is 4 || fail "not running for the busy port"
pid=$(service_pid)
set_port "$P3"
kill -HUP "$pid"
wait_for 5 state_is 1 || fail "a busy port did not stop the service: $(cat "$STATE")"
[ "$(state ExitCode)" = 0 ] || fail "busy port exit code: $(cat "$STATE")"
wait_for 5 gone "$pid" || fail "the stopped service did not end"
# The manager's status says why it stopped.
reason="TCP port $P3 cannot be opened: EADDRINUSE (Address already in use)"
[ "$(cat "$T/zws.stopped" 2>/dev/null)" = "$reason" ] || fail "stop reason: $(cat "$T/zws.stopped" 2>&1)"
out=$("$(dirname "$Z")/zwm" status 2>&1)
[ $? = 3 ] || fail "zwm status of the stopped service: $out"
[[ "$out" == *"It stopped because $reason."* ]] || fail "zwm status said: $out"
echo ok | "$Z" remove >/dev/null || fail "removing the stopped service failed"
# A stop it is asked for leaves no reason behind.
set_port "$P1"
"$Z" install >/dev/null || fail "install after the busy port failed"
wait_for 3 state_is 4 || fail "not running after the busy port"
echo ok | "$Z" remove >/dev/null || fail "removing the service again failed"
wait_for 5 test ! -e "$T/zws.stopped" || fail "a requested stop kept the old reason"

# Control-file mode: no service commands, the file steers the server.
set_port "$P1"
ZWS_CONTROL_FILE=1 timeout 3 "$Z" install
code=$?
[ "$code" = 124 ] && fail "install in control-file mode did not end at once"
[ -e "$T/VelkarWebServer.svc" ] && fail "install in control-file mode registered a service"

# The manager's file has content; the server's own is made empty. (Inode
# numbers prove nothing: the file system may hand out the freed one again.)
echo manager > "$T/zws.srv"
ZWS_CONTROL_FILE=1 "$Z" </dev/null >/dev/null 2>&1 &
hidden=$!
started_pids+=($hidden)
remade() { [ -e "$T/zws.srv" ] && [ ! -s "$T/zws.srv" ]; }
wait_for 5 serves "$P1" || fail "control-file mode does not serve"
wait_for 2 remade || fail "zws.srv was not made again"
set_port "$P2"
wait_for 6 serves "$P2" || fail "the saved port was not served within 6 s"
fetch "$P2" >/dev/null
rm "$T/zws.srv"
wait_for 6 gone "$hidden" || fail "removing zws.srv did not stop the server within 6 s"
grep -q '"GET /a.txt HTTP/1.0" 200' "$T/logs/NC.log" 2>/dev/null || fail "requests were not logged"

touch "$T/zws.srv"
ZWS_CONTROL_FILE=1 "$Z" </dev/null >/dev/null 2>&1 &
hidden=$!
started_pids+=($hidden)
wait_for 5 serves "$P2" || fail "control-file mode did not start again"
set_port "$P3"
wait_for 7 gone "$hidden" || fail "a busy port on reload did not end the server"
[ -e "$T/zws.srv" ] && fail "zws.srv left behind after a busy port"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
