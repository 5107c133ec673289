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
[ "$failures" = 0 ] && echo "all ${#cases[@]} command lines answered as they should"
exit "$failures"
