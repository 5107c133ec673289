#!/usr/bin/env bash
# An office that an earlier release installed, upgraded as the README says:
# its service was registered with no user of its own and runs as root.
# `zwm status` names root and warns; laying the instance out again refuses
# to finish and names the one command that mends it; that command (`zws
# install`) gives the service its own user, hands it the data and starts
# it again. The earlier registration is written as text, with our own
# service manager, so the test needs no systemd. Root only (it makes a
# system user), skipped elsewhere.
#
# usage: zws_upgrade_test.sh BUILD-DIRECTORY
set -u
B=$1
Z=$B/bin/zws
M=$B/bin/zwm
if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/useradd ] || [ ! -x /usr/sbin/userdel ]; then
  echo "skipped: needs root and useradd"
  exit 77
fi
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$REPO/tests/test_lib.sh"
U=zwsup$$
T=$(mktemp -d)
STATE=$T/VelkarWebServer.state
export ZWS_HOME=$T ZWS_SERVICE_MANAGER=own
unset ZWS_CONTROL_FILE ZWS_SERVICE_NAME NOTIFY_SOCKET ZWS_USER ZWS_ADDRESS

cleanup() {
  echo ok | "$Z" remove >/dev/null 2>&1
  pid=$(state Pid)
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$T"
  /usr/sbin/userdel "$U" 2>/dev/null
}
trap cleanup EXIT
/usr/sbin/useradd --system --user-group --no-create-home --home-dir /nonexistent \
  --shell /usr/sbin/nologin "$U" || { fail "useradd $U failed"; exit 1; }

chmod 755 "$T"
# The service's user runs the build's programs where they are: a checkout
# below a directory closed to other users (a private temporary one) is no
# place for this test.
for program in "$Z" "$B/framework/qrv4.exe"; do
  [ -e "$program" ] || continue
  if ! runuser -u "$U" -- test -x "$(realpath "$program")"; then
    echo "skipped: $(realpath "$program") is closed to other users"
    exit 77
  fi
done
P=$(free_port)
QRV_PORT=$P "$REPO/scripts/instance.sh" "$B" "$T" >/dev/null || { fail "first layout failed"; exit 1; }
printf 'hello\n' > "$T/wwwroot/a.txt"

# The registration an earlier release wrote: no ZWS_USER.
cat > "$T/VelkarWebServer.svc" <<SVC
Name=VelkarWebServer
DisplayName=Velkar Web Server
ModulePath=$(realpath "$Z")
Manager=own
Environment=ZWS_HOME=$T
Environment=ZWS_ADDRESS=127.0.0.1
Id=00000000000000a1
SVC
"$M" start >/dev/null
wait_for 10 serves "$P" || fail "the earlier service does not serve"
out=$("$M" status)
[[ "$out" == *"It runs as user root."* ]] || fail "status of the root service: $out"
[[ "$out" == *"Warning: it runs as root"*"ZWS_HOME=$T zws install"* ]] ||
  fail "no warning for the root service: $out"

# Step 5 of the upgrade: the layout refuses to finish and says what mends it.
out=$("$REPO/scripts/instance.sh" "$B" "$T" 2>&1 >/dev/null)
code=$?
[ "$code" = 3 ] || fail "laying out again beside a root service exited $code"
[[ "$out" == *"runs as root"*"ZWS_HOME=$T "*"/zws install"* ]] || fail "the layout said: $out"

# The one command it names.
out=$(ZWS_USER=$U "$Z" install 2>&1) || fail "install over the earlier service failed: $out"
[[ "$out" == *"earlier release"*"Added Velkar Web Server"* ]] || fail "install said: $out"
grep -qxF "Environment=ZWS_USER=$U" "$T/VelkarWebServer.svc" || fail "registration: $(cat "$T/VelkarWebServer.svc")"
wait_for 10 serves "$P" || fail "the service does not serve after the install"
out=$("$M" status)
[ "$out" = "Status : Running
It runs as user $U." ] || fail "status after the install: $out"
[ "$(stat -c %U "$T/qrv4v2/data/office.odb")" = "$U" ] || fail "the data is not the service's user's"
"$REPO/scripts/instance.sh" "$B" "$T" >/dev/null 2>&1 || fail "the layout still refuses after the install"

[ "$failures" = 0 ] && echo "an upgraded service runs as its own user"
exit "$failures"
