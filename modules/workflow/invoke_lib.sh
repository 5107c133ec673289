# What the workflow's qrv4-invoke script tests share beyond the common
# helpers. Sourced (POSIX sh) with $odbtool and $invoke set.
. "$(dirname "$0")/../../tests/invoke_lib.sh"

# fill_step_names QRV4 NAMES: no command fills the shared step-name list; a
# page does, with the value collection's "Set". NAMES is URL-encoded, one
# name a line.
fill_step_names() {
  mkdir -p "$instance/qrv4v2/page"
  cat >"$instance/qrv4v2/page/StepNames.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><title>Step names</title></head><body>
'set $WorkFlow.Titles = $System.CreateObject "Items" "WorkFlow"
'$WorkFlow.Titles.Set $names
</body></html>
PAGE
  post_page "$1" StepNames "names=$2"
}
