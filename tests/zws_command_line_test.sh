#!/usr/bin/env bash
# zws's and zwm's command lines as an administrator first meets them: the
# usage on request (exit 0) and after a wrong word (exit 2), and a home
# directory that is not there named instead of served or written.
#
# usage: zws_command_line_test.sh DIRECTORY-OF-ZWS-AND-ZWM
set -u
B=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
unset ZWS_CONTROL_FILE ZWS_HOME
failures=0

# program | arguments | ZWS_HOME | exit code | stream (out/err) | text it holds
cases=(
  "zws|--help||0|out|usage: zws"
  "zws|-h||0|out|zws application"
  "zws|--bogus||2|err|usage: zws"
  "zws|application|$T/missing|2|err|ZWS_HOME names $T/missing"
  "zwm|--help||0|out|usage: zwm"
  "zwm|--bogus||2|err|usage: zwm"
  "zwm|status|$T/missing|2|err|ZWS_HOME names $T/missing"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program arguments home code stream text <<<"$c"
  if [ -n "$home" ]; then
    ZWS_HOME=$home timeout 20 "$B/$program" $arguments >"$T/out" 2>"$T/err" </dev/null
  else
    timeout 20 "$B/$program" $arguments >"$T/out" 2>"$T/err" </dev/null
  fi
  rc=$?
  if [ "$rc" != "$code" ] || ! grep -qF -- "$text" "$T/$stream"; then
    echo "FAIL: $program $arguments (ZWS_HOME=$home): exit $rc, wanted $code and '$text' on $stream"
    sed 's/^/  out: /' "$T/out"
    sed 's/^/  err: /' "$T/err"
    failures=$((failures + 1))
  fi
  # Nothing was made in a home that is not there.
  [ -e "$T/missing" ] && { echo "FAIL: $program made $T/missing"; failures=$((failures + 1)); }
done
# A home of its own for what needs settings: a sound one, then typos. Each
# case: environment | arguments | exit code | stream | text it holds.
H=$T/home
mkdir -p "$H/wwwroot" "$H/scripts" "$H/logfiles"
port=$(( 20000 + $$ % 20000 ))
printf '[General]\nPort=%s\nProt=1\n' "$port" > "$H/zws.ini"
home_cases=(
  "|check|0|out|the settings and the directories they name are sound (port $port)"
  "|-t|0|out|warning: $H/zws.ini line 3: Prot=1 is no setting of [General] and is not read"
  "||1|err|started by hand there is no service to run"
  "|serve|1|err|zws: \"serve\" is the service's command line"
  "ZWS_CONTROL_FILE=1 ZWS_ADDRESS=::1|application|1|err|ZWS_CONTROL_FILE=1 steers a zws started any other way"
  "ZWS_CONTROL_FILE=1||1|err|the control file $H/zws.srv does not exist"
  "ZWS_ADDRESS=::1|application|1|err|of the address ::1 cannot be opened: EINVAL (Invalid argument) (ZWS_ADDRESS must be a dotted IPv4"
  "ZWS_ADDRESS=not-an-address|application|1|err|of the address not-an-address cannot be opened: EINVAL"
  "ZWS_ADDRESS=192.0.2.77|application|1|err|of the address 192.0.2.77 cannot be opened: EADDRNOTAVAIL"
  "ZWS_ADDRESS=not-an-address|check|1|out|error: ZWS_ADDRESS=not-an-address is not a dotted IPv4 address"
)
for c in "${home_cases[@]}"; do
  IFS='|' read -r environment arguments code stream text <<<"$c"
  # The port of an application case is one nobody else opens: the address is at fault.
  env ZWS_HOME="$H" $environment timeout 20 "$B/zws" $arguments >"$T/out" 2>"$T/err" </dev/null
  rc=$?
  if [ "$rc" != "$code" ] || ! grep -qF -- "$text" "$T/$stream"; then
    echo "FAIL: $environment zws $arguments: exit $rc, wanted $code and '$text' on $stream"
    sed 's/^/  out: /' "$T/out"
    sed 's/^/  err: /' "$T/err"
    failures=$((failures + 1))
  fi
done
# A typo and a directory that is not there: check names both and exits 1,
# and a start refuses the typo with the same words.
printf '[General]\nPort=%s0x\nLogDir=%s/nolog/deeper\n' "$port" "$H" > "$H/zws.ini"
ZWS_HOME=$H "$B/zws" check >"$T/out" 2>&1
rc=$?
if [ "$rc" != 1 ] || ! grep -qF "error: $H/zws.ini line 2: Port=${port}0x is not a whole number (1 to 65535)" "$T/out" ||
   ! grep -qF "error: the log directory $H/nolog/deeper cannot be written: ENOENT" "$T/out"; then
  echo "FAIL: check of a typo: exit $rc"; sed 's/^/  /' "$T/out"; failures=$((failures + 1))
fi
ZWS_HOME=$H timeout 20 "$B/zws" application >"$T/out" 2>&1 </dev/null
rc=$?
if [ "$rc" != 1 ] || ! grep -qF "Port=${port}0x is not a whole number (1 to 65535); zws does not start with it" "$T/out" ||
   ! grep -qxF "$H/zws.ini line 2: Port=${port}0x is not a whole number (1 to 65535)" "$H/zws.stopped"; then
  echo "FAIL: a start on a typo: exit $rc"; sed 's/^/  /' "$T/out"; failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "all $(( ${#cases[@]} + ${#home_cases[@]} + 2 )) command lines answered as they should"
exit "$failures"
