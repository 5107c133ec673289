#!/usr/bin/env bash
# The virtual directory set-up as an installer uses it, against a real Apache
# httpd (Debian's apache2-bin): the command line registers a copy of an
# instance in a configuration directory, a private server that includes that
# directory checks it and serves the instance on a free loopback port, and a
# person signs in through it while its data files stay out of reach.
#   vdirsetup_apache_test.sh <build-dir> <vdirsetup program> <libvdirsetup.so>
set -uo pipefail
build=$1
vdirsetup=$2
library=$3
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source "$here/test_lib.sh"

apache=/usr/sbin/apache2
if [ ! -x "$apache" ]; then
  echo "FAIL: $apache is missing (scripts/deps.sh installs apache2)"
  exit 1
fi

work=$(mktemp -d)
# The server's user must reach the instance, its programs and the socket of
# the CGI daemon below this directory.
chmod 755 "$work"
trap 'apache_stop; rm -rf "$work"' EXIT

# The library exports its one function, and the command line calls it there.
exports=$(nm -D --defined-only "$library" | awk '{print $2, $3}')
[ "$exports" = "T create_iis_virtual_directory" ] || fail "the library exports: $exports"
# ldd's whole output is read first: grep -q stops at its match, and under
# pipefail the SIGPIPE ldd may then get would fail the check.
libraries=$(ldd "$vdirsetup")
grep -q "libvdirsetup.so => /" <<<"$libraries" || fail "the command line does not load the library"

# A copy of an instance with its links resolved, as an installer lays one out.
QRV_PORT=$(free_port) "$repo/scripts/instance.sh" "$build" "$work/instance" > "$work/instance.out" ||
  { echo "FAIL: scripts/instance.sh"; cat "$work/instance.out"; exit 1; }
password=$(sed -n 's/^First user: account user1, password: //p' "$work/instance.out")
[ -n "$password" ] || { echo "FAIL: no first user"; exit 1; }
cp -rL "$work/instance" "$work/office"
if [ "$(id -u)" -eq 0 ]; then
  # As root (as CI runs), the server runs its children as www-data, which
  # then owns the instance.
  chown -R www-data:www-data "$work/office"
fi

# The command line: a wrong call, a refused name, then the registration.
mkdir "$work/conf.d"
export VDIRSETUP_CONF_DIR="$work/conf.d"
"$vdirsetup" office 2>/dev/null
[ $? -eq 1 ] || fail "a missing argument does not exit 1"
message=$("$vdirsetup" "office/x" "$work/office" 2>&1)
[ $? -eq 12 ] || fail "a name with / does not exit 12"
[[ "$message" == "vdirsetup: error 12 ADS_BAD_PARAMETER: the name must be one plain word"* ]] ||
  fail "message: $message"
# A directory that is not there is refused, with what to do, and nothing is written.
message=$("$vdirsetup" office "$work/missing" 2>&1)
[ $? -eq 12 ] || fail "a missing directory does not exit 12"
[[ "$message" == *"$work/missing cannot be used: ENOENT (No such file or directory); lay the instance out there first"* ]] ||
  fail "missing directory: $message"
[ -z "$(ls -A "$work/conf.d")" ] || fail "a refused directory left: $(ls -A "$work/conf.d")"
"$vdirsetup" office "$work/office" || fail "vdirsetup office exited $?"
[ -f "$work/conf.d/vdir-office.conf" ] || fail "no vdir-office.conf"
[ "$(ls -A "$work/conf.d")" = "vdir-office.conf" ] || fail "the directory holds: $(ls -A "$work/conf.d")"

# A private server root with Debian's usual modules and no CGI module.
root=$work/server
mkdir -p "$root/run" "$root/logs"
port=$(free_port)
{
  apache_conf_head "$root" "$port" "$work/office/wwwroot" access_compat alias auth_basic authn_core \
    authn_file authz_core authz_host authz_user autoindex deflate dir env filter mime negotiation \
    reqtimeout setenvif status
  cat <<CONF
TypesConfig /etc/mime.types
<Directory />
    Options FollowSymLinks
    AllowOverride None
    Require all denied
</Directory>
<Directory "$work/office/wwwroot">
    Require all granted
</Directory>
IncludeOptional "$work/conf.d/*.conf"
CONF
} > "$root/httpd.conf"

apache_start "$root" "$port"

base="http://127.0.0.1:$port"
# Status line code of a request, its body in $work/body.
request() { curl -s --max-time 20 -o "$work/body" -w '%{http_code}' "$@"; }

code=$(request "$base/office/qrv4.exe?page=QVIndex")
[ "$code" = 200 ] || fail "QVIndex answered $code"
grep -q 'name="_Account"' "$work/body" || fail "QVIndex shows no sign-in form"
action=$(sed -n 's/.*<form class="form" method="post" action="\([^"]*\)".*/\1/p' "$work/body")
# The form posts back to the program, relative to the page's address.
case $action in
  qrv4.exe) action=/office/qrv4.exe ;;
  /office/qrv4.exe) ;;
  *) fail "the sign-in form posts to '$action'" ;;
esac

# Signing in through the form sets the login cookie and leads to the portal.
code=$(request -L -c "$work/cookies" -b "$work/cookies" --data-urlencode "_System=Login" \
               --data-urlencode "_Login=1" --data-urlencode "page=QVIndex" \
               --data-urlencode "_Account=user1" --data-urlencode "Password=$password" \
               "$base$action")
[ "$code" = 200 ] || fail "signing in ended in $code"
grep -q "Signed in as" "$work/body" || fail "signing in did not reach the portal"
grep -q "Office groupware: portal" "$work/body" || fail "signing in did not reach the portal"

# A name after the program still runs it (download links use this).
code=$(request "$base/office/qrv4.exe/list.csv?page=QVIndex")
[ "$code" = 200 ] && grep -q 'name="_Account"' "$work/body" || fail "qrv4.exe/list.csv answered $code"

# Read off: the data files, the server settings and the directory itself;
# write off: other methods than GET, HEAD and POST.
for path in /office/qrv4v2/data/office.odb /office/zws.ini /office/ /office/qrv4v2/page/QVIndex.html; do
  code=$(request "$base$path")
  [ "$code" = 403 ] || fail "$path answered $code"
done
code=$(request -X DELETE "$base/office/qrv4.exe")
[ "$code" = 403 ] || fail "DELETE answered $code"
code=$(request -I "$base/office/qrv4.exe?page=QVIndex")
[ "$code" = 200 ] || fail "HEAD answered $code"

apache_stop
if [ $failures -ne 0 ]; then
  echo "--- error log"
  cat "$root/logs/error.log" 2>/dev/null
  echo "--- vdir-office.conf"
  cat "$work/conf.d/vdir-office.conf"
fi
echo "$failures failure(s)"
[ $failures -eq 0 ]
