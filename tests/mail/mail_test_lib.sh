# Sourced by the mail script tests (its functions read $here, $python and $work):
# counts failures and compares outputs (CR shown as ^ and LF as |, so a
# stray line end is visible), and runs the scripted server on the
# scenarios in $work/scenarios.json.
failures=0
scripted_pid=

fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

# check NAME WANT GOT
check() {
  [ "$2" = "$3" ] || fail "$1
  want: $(printf '%s' "$2" | tr '\r\n' '^|')
  got:  $(printf '%s' "$3" | tr '\r\n' '^|')"
}

# finish WHAT: the exit status of the script.
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "all $1 as expected"
}

# start_scripted: the scripted server, one port per scenario in $work/ports.
start_scripted() {
  "$python" "$here/scripted_server.py" "$work/scenarios.json" "$work" &
  scripted_pid=$!
  for i in $(seq 100); do
    [ -f "$work/ports" ] && return 0
    sleep 0.1
  done
  echo "FAIL: the scripted server did not start"
  exit 1
}

stop_scripted() {
  [ -n "$scripted_pid" ] || return 0
  kill "$scripted_pid" 2>/dev/null
  wait "$scripted_pid" 2>/dev/null
}

port_of() { awk -v n="$1" '$1 == n { print $2 }' "$work/ports"; }
