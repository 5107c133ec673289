#!/usr/bin/env bash
# An instance laid out by the previous release (its module directory holds
# no switch files) laid out again by scripts/instance.sh: it gets every
# module switch, on, as a new instance does, and none of its data changes;
# a module switched off afterwards stays off through later layouts.
#
# usage: instance_upgrade_test.sh BUILD-DIR
set -u
BUILD=$1
here=$(dirname "${BASH_SOURCE[0]}")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
I=$T/instance
port=18080

QRV_PORT=$port bash "$here/../scripts/instance.sh" "$BUILD" "$I" >/dev/null || fail "first layout"
# What the previous release left: the directory of switches, but none in it.
rm -f "$I"/qrv4v2/module/* "$I"/qrv4v2/module/.offered
[ -z "$(ls -A "$I/qrv4v2/module")" ] || fail "switches left: $(ls -A "$I/qrv4v2/module")"
printf 'kept\n' > "$I/qrv4v2/file/note"
data_sums() {
  (cd "$I" && find qrv4v2/data qrv4v2/file zws.ini -type f -print0 | sort -z | xargs -0 sha256sum)
}
before=$(data_sums)

# The page of a module, as a visitor asks for it: switched off, it answers 10109.
module_page() {
  (cd "$I" && env -i REQUEST_METHOD=GET QUERY_STRING="page=$1" SCRIPT_NAME=/scripts/qrv4.exe \
     SERVER_NAME=srv SERVER_PORT=$port ./qrv4.exe)
}
module_page ProjectIndex | grep -q 10109 || fail "the previous layout's projects answer no 10109"

out=$(QRV_PORT=$port bash "$here/../scripts/instance.sh" "$BUILD" "$I") || fail "second layout"
for module in Basic Project WorkFlow Report; do
  [ -f "$I/qrv4v2/module/$module" ] || fail "no switch $module after laying out again"
done
[ "$(data_sums)" = "$before" ] || fail "data changed: $(diff <(echo "$before") <(data_sums))"
grep -q 'password' <<<"$out" && fail "laying out again made new passwords: $out"
for page in ProjectIndex QVWorkFlowAll QVReport; do
  module_page "$page" | grep -q 10109 && fail "$page still answers 10109"
done

# Switched off by the administrator: laid out again, it stays off.
rm "$I/qrv4v2/module/WorkFlow"
QRV_PORT=$port bash "$here/../scripts/instance.sh" "$BUILD" "$I" >/dev/null || fail "third layout"
[ -e "$I/qrv4v2/module/WorkFlow" ] && fail "a switched-off module was switched on again"
[ -f "$I/qrv4v2/module/Project" ] || fail "Project lost its switch"
echo PASS
