#!/usr/bin/env bash
# The service under a user of its own, installed by root with our own
# service manager: it runs as that user (with no capability, or only the one
# to listen on a low port), owns the instance's data, and an install whose
# program that user cannot reach is refused with the path and the remedy.
# Makes a system user for the test and removes it at the end; skipped where
# the test is not root or useradd is missing.
#
# usage: zws_service_user_test.sh PATH-OF-ZWS
set -u
Z=$1
if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/useradd ] || [ ! -x /usr/sbin/userdel ]; then
  echo "skipped: needs root and useradd"
  exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
U=zwstest$$
T=$(mktemp -d)
CLOSED=$(mktemp -d)
OWN=$(mktemp -d)
STATE=$T/VelkarWebServer.state
export ZWS_HOME=$T ZWS_ADDRESS=127.0.0.1 ZWS_SERVICE_MANAGER=own
unset ZWS_CONTROL_FILE ZWS_SERVICE_NAME NOTIFY_SOCKET ZWS_USER
made_default=0
started_pids=()

cleanup() {
  echo ok | ZWS_HOME=$T "$Z" remove >/dev/null 2>&1
  kill_started
  wait 2>/dev/null
  rm -rf "$T" "$CLOSED" "$OWN"
  /usr/sbin/userdel "$U" 2>/dev/null
  [ $made_default = 1 ] && /usr/sbin/userdel zws 2>/dev/null
}
trap cleanup EXIT

/usr/sbin/useradd --system --user-group --no-create-home --home-dir /nonexistent \
  --shell /usr/sbin/nologin "$U" || { fail "useradd $U failed"; exit 1; }
uid=$(id -u "$U")

# An instance as a root-owned directory that everyone may enter: a program,
# data and stored files, and a log directory of its own.
chmod 755 "$T"
mkdir -p "$T/wwwroot" "$T/qrv4v2/data/personal" "$T/qrv4v2/file" "$T/qrv4v2/page"
printf 'hello\n' > "$T/wwwroot/a.txt"
cp /bin/true "$T/qrv4.exe"
echo data > "$T/qrv4v2/data/office.odb"
echo mine > "$T/qrv4v2/data/personal/1.odb"
echo kept > "$T/qrv4v2/file/1"
# A link out of the instance is given away as a link, never followed.
ln -s /etc/hostname "$T/qrv4v2/data/outside"
set_port() {
  printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLog=1\nLogDir=%s/logs\nLogDaily=0\n' "$1" "$T" "$T" > "$T/zws.ini"
}
owner_of_pid() { awk '/^Uid:/ {print $2 " " $3 " " $4 " " $5}' "/proc/$1/status"; }
caps_of_pid() { awk '/^CapEff:/ {print $2}' "/proc/$1/status"; }
state_is() { [ "$(state State)" = "$1" ]; }
gone() { [ ! -e "/proc/$1" ] || grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

P1=$(free_port)
set_port "$P1"

# Installed for the named user, the service runs as it, with no capability.
out=$(ZWS_USER=$U "$Z" install 2>&1)
[ $? = 0 ] || fail "install as $U failed: $out"
wait_for 5 state_is 4 || fail "not running within 5 s: $(cat "$STATE" 2>&1)"
serves "$P1" || fail "the service does not serve"
pid=$(state Pid)
[ "$(owner_of_pid "$pid")" = "$uid $uid $uid $uid" ] || fail "the service runs as $(owner_of_pid "$pid")"
[ "$(caps_of_pid "$pid")" = 0000000000000000 ] || fail "capabilities kept: $(caps_of_pid "$pid")"
grep -q "^Environment=ZWS_USER=$U\$" "$T/VelkarWebServer.svc" || fail "the registration names no user"
for path in qrv4v2/data qrv4v2/data/office.odb qrv4v2/data/personal/1.odb qrv4v2/file/1 logs zws.stopped; do
  [ "$(stat -c %U "$T/$path")" = "$U" ] || fail "$path belongs to $(stat -c %U "$T/$path")"
done
[ "$(stat -c %U "$T")" = root ] || fail "the instance directory was given away"
[ "$(stat -c %U "$T/qrv4.exe")" = root ] || fail "the program was given away"
[ "$(stat -c %U /etc/hostname)" = root ] || fail "a link out of the instance was followed"
# What it writes is its own: the access log of the request above.
has_logs() { [ -n "$(ls -A "$T/logs" 2>/dev/null)" ]; }
wait_for 3 has_logs || fail "no log written"
for log in "$T"/logs/*; do
  [ "$(stat -c %U "$log")" = "$U" ] || fail "$log belongs to $(stat -c %U "$log")"
done
out=$(ZWS_HOME=$T "$(dirname "$Z")/zwm" status 2>&1)
[ "$out" = "Status : Running
It runs as user $U." ] || fail "zwm status said: $out"
# The manager, as root, still controls it through the file it writes.
out=$(echo ok | "$Z" remove 2>&1)
[ $? = 0 ] || fail "remove failed: $out"
wait_for 5 gone "$pid" || fail "the service still runs after remove"

# A port below the unprivileged ones: only the one capability is kept.
low=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [ "$low" -gt 1 ]; then
  for try in $(seq 1 20); do
    P0=$(( (RANDOM % (low - 1)) + 1 ))
    printf -v hex ':%04X ' "$P0"
    grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null || break
  done
  set_port "$P0"
  out=$(ZWS_USER=$U "$Z" install 2>&1)
  [ $? = 0 ] || fail "install on port $P0 failed: $out"
  wait_for 5 state_is 4 || fail "not running on port $P0: $(cat "$STATE" 2>&1)"
  pid=$(state Pid)
  [ "$(owner_of_pid "$pid")" = "$uid $uid $uid $uid" ] || fail "low port: runs as $(owner_of_pid "$pid")"
  [ "$(caps_of_pid "$pid")" = 0000000000000400 ] || fail "low port capabilities: $(caps_of_pid "$pid")"
  serves "$P0" || fail "the service does not serve port $P0"
  echo ok | "$Z" remove >/dev/null 2>&1 || fail "remove after the low port failed"
  wait_for 5 gone "$pid" || fail "the low-port service still runs"
  set_port "$P1"
fi

# A program the user cannot reach (a link into a directory closed to it)
# is refused with the path, the part in the way and the remedy.
cp /bin/true "$CLOSED/qrv4.exe"
chmod 700 "$CLOSED"
ln -sfn "$CLOSED/qrv4.exe" "$T/qrv4.exe"
out=$(ZWS_USER=$U "$Z" install 2>&1)
[ $? = 1 ] || fail "an unreachable program was installed"
[[ "$out" == "Failed to create Service: the service's user $U cannot reach $T/qrv4.exe (the program of $T): $CLOSED is closed to it (EACCES"* ]] ||
  fail "unreachable program said: $out"
[[ "$out" == *"chmod o+x $CLOSED"*"scripts/instance.sh"*"ZWS_USER"* ]] || fail "no remedy named: $out"
[ -e "$T/VelkarWebServer.svc" ] && fail "an unreachable program was registered"
rm -f "$T/qrv4.exe"
cp /bin/true "$T/qrv4.exe"

# A user that is not there is named.
out=$(ZWS_USER=no-such-user-$$ "$Z" install 2>&1)
[ $? = 1 ] || fail "a missing user was installed"
[ "$out" = "Failed to create Service: ZWS_USER names no-such-user-$$, which is no user of this system." ] ||
  fail "missing user said: $out"

# Anyone but root runs the service as themselves and cannot name another.
chown "$U:" "$OWN"
printf '[General]\nPort=%s\nRoot=%s\n' "$P1" "$OWN" > "$OWN/zws.ini"
out=$(ZWS_HOME=$OWN ZWS_USER=root setpriv --reuid "$uid" --regid "$uid" --clear-groups "$Z" install 2>&1)
[ $? = 1 ] || fail "a user installed a service for root"
[[ "$out" == *"ZWS_USER names root, but only root can install a service that runs as another user than $U."* ]] ||
  fail "another user said: $out"

# Without ZWS_USER root's service runs as the system user zws, made when
# missing (only where the machine has none, so that nothing of its own is
# touched).
if ! id zws >/dev/null 2>&1; then
  made_default=1
  out=$("$Z" install 2>&1)
  [ $? = 0 ] || fail "install with the default user failed: $out"
  [[ "$out" == "Made the system user zws for the service."* ]] || fail "default user: $out"
  [ "$(getent passwd zws | cut -d: -f7)" = /usr/sbin/nologin ] || fail "zws may log in"
  wait_for 5 state_is 4 || fail "not running as zws: $(cat "$STATE" 2>&1)"
  pid=$(state Pid)
  zws_uid=$(id -u zws)
  [ "$(owner_of_pid "$pid")" = "$zws_uid $zws_uid $zws_uid $zws_uid" ] || fail "default: runs as $(owner_of_pid "$pid")"
  echo ok | "$Z" remove >/dev/null 2>&1 || fail "remove of the default user's service failed"
  wait_for 5 gone "$pid" || fail "the default user's service still runs"
fi

[ "$failures" = 0 ] || exit 1
echo "zws service user: all passed"
