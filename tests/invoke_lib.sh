# Helpers the qrv4-invoke script tests share: a fresh instance that is
# removed at exit, users added by account, command runs that print
# "ERROR code" instead of stopping the script, and expectations counted in
# $failures. Sourced (POSIX sh) once $odbtool and $invoke are set; the
# script ends with `finish`.

instance=$(mktemp -d)
trap 'rm -rf "$instance"' EXIT
"$odbtool" init "$instance" >/dev/null
failures=0

# adduser ACCOUNT NAME: prints the new user's id.
adduser() { "$odbtool" adduser "$instance" "$1" "$2" | awk 'tolower($1) == "user" { print $2 }'; }

run() {
  "$invoke" --instance "$instance" "$@" || true
}

# expect DESCRIPTION PATTERN OUTPUT: the output matches the extended regex.
expect() {
  if printf '%s\n' "$3" | grep -Eqx "$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected /$2/, got: $3"
    failures=$((failures + 1))
  fi
}

# page_answer QRV4 PAGE BODY: the whole answer of the page template
# $instance/qrv4v2/page/PAGE.html run through the CGI program as a POST of
# the URL-encoded BODY, as the web server would.
page_answer() {
  [ -e "$instance/qrv4.exe" ] || ln -s "$1" "$instance/qrv4.exe"
  (cd "$instance" && printf '%s' "$3" | env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 \
    REQUEST_METHOD=POST QUERY_STRING="page=$2" SCRIPT_NAME=/scripts/qrv4.exe \
    SERVER_NAME=srv SERVER_PORT=8080 CONTENT_TYPE=application/x-www-form-urlencoded \
    CONTENT_LENGTH=${#3} ./qrv4.exe)
}

# post_page QRV4 PAGE BODY: runs the page for what it does, not what it shows.
post_page() { page_answer "$@" >/dev/null; }

# page_paragraphs QRV4 PAGE BODY: the texts of the answer's <p>...</p>
# lines, each followed by ";", so a test compares a page's findings at once.
page_paragraphs() { page_answer "$@" | tr -d '\r' | sed -n 's/^<p>\(.*\)<\/p>$/\1/p' | tr '\n' ';'; }

# Readers of an odbtool dump, over the test's own dump() of its database:
# the lines of object ID; the id of its child NAME; its property NAME, the
# value text without quotes; the member ids of list ID, one a line.
object() { dump | awk -v id="$1" '$1 == "object" { show = ($2 == id) } show'; }
child() { object "$1" | awk -v name="$2" '$1 == "child" && $2 == name { print $4 }'; }
property() { object "$1" | awk -v name="$2" '$1 == "property" && $2 == name {
  v = substr($0, index($0, "\"") + 1); sub("\"$", "", v); print v }'; }
list_members() { object "$1" | awk '$1 == "member" { print $2 }'; }

finish() { [ "$failures" -eq 0 ]; }
