# Sourced by the mail script tests: counts failures and compares outputs,
# showing CR as ^ and LF as | so a stray line end is visible.
failures=0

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
