#!/usr/bin/env bash
# The README's Apache recipe as an installer follows it: scripts/apache.sh
# lays out a copy of an instance owned by the server's user and registers it,
# then a real Apache httpd that includes the registration directory serves
# it on a free loopback port: sign in, the portal with its style sheet, sign
# out. A second run of the script keeps the data it laid out.
#   apache_recipe_test.sh <build-dir>
set -uo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source "$here/test_lib.sh"

apache=/usr/sbin/apache2
[ -x "$apache" ] || { echo "FAIL: $apache is missing (scripts/deps.sh installs apache2)"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'apache_stop; rm -rf "$work"' EXIT

# As root (as CI runs) the server's children run as www-data.
user=$(id -un)
[ "$(id -u)" -eq 0 ] && user=www-data

# The recipe, into a registration directory of this test's own server.
export VDIRSETUP_CONF_DIR=$work/conf.d QRV_APACHE_RELOAD=0 QRV_BUILD=$build APACHE_USER=$user
# The machine's zone is the one the recipe runs under: the office keeps it
# as its tz database name, rule and all.
TZ=Australia/Sydney "$repo/scripts/apache.sh" "$work/srv/office" > "$work/recipe.out" 2>&1 ||
  { echo "FAIL: scripts/apache.sh"; cat "$work/recipe.out"; exit 1; }
# Every directory above the copy lets the server through, /tmp's sticky bit
# included.
grep -q 'not searchable' "$work/recipe.out" && fail "a false warning: $(grep 'not searchable' "$work/recipe.out")"
password=$(sed -n 's/^First user: account user1, password: //p' "$work/recipe.out")
[ -n "$password" ] || { echo "FAIL: no first user"; cat "$work/recipe.out"; exit 1; }
grep -qx "Office time zone: Australia/Sydney" "$work/recipe.out" ||
  fail "the office did not get the machine's zone: $(cat "$work/recipe.out")"
"$build/tools/odbtool" dump "$work/srv/office/qrv4v2/data/office.odb" |
  grep -q 'TimeZone.*Australia/Sydney' || fail "the office's zone is not stored"

# The copy holds no links and belongs to the server's user.
links=$(find "$work/srv/office" -type l | head -n 3)
[ -z "$links" ] || fail "the copy holds links: $links"
strangers=$(find "$work/srv/office" ! -user "$user" | head -n 3)
[ -z "$strangers" ] || fail "not owned by $user: $strangers"
[ -f "$VDIRSETUP_CONF_DIR/vdir-office.conf" ] || fail "the program directory is not registered"
[ -f "$VDIRSETUP_CONF_DIR/vdir-qrv4v2.conf" ] || fail "the static files are not registered"

root=$work/server
mkdir -p "$root/run" "$root/logs"
port=$(free_port)
{
  apache_conf_head "$root" "$port" "$root/empty" alias authz_core authz_host dir env mime setenvif
  cat <<CONF
TypesConfig /etc/mime.types
<Directory />
    AllowOverride None
    Require all denied
</Directory>
IncludeOptional "$VDIRSETUP_CONF_DIR/*.conf"
CONF
} > "$root/httpd.conf"
mkdir -p "$root/empty"
apache_start "$root" "$port"

base="http://127.0.0.1:$port"
request() { curl -s --max-time 20 -o "$work/body" -w '%{http_code}' -c "$work/cookies" -b "$work/cookies" "$@"; }

code=$(request -L --data-urlencode "_System=Login" --data-urlencode "_Login=1" \
               --data-urlencode "page=QVIndex" --data-urlencode "_Account=user1" \
               --data-urlencode "Password=$password" "$base/office/qrv4.exe")
[ "$code" = 200 ] || fail "signing in ended in $code"
grep -q "Signed in as" "$work/body" || fail "signing in did not reach the portal"

# The portal is styled: the style sheet it names is served as CSS.
sheet=$(sed -n 's/.*<link rel="stylesheet" href="\([^"]*\)".*/\1/p' "$work/body" | head -n 1)
[ -n "$sheet" ] || fail "the portal names no style sheet"
type=$(curl -s --max-time 20 -o "$work/sheet" -w '%{http_code} %{content_type}' "$base$sheet")
[[ $type == "200 text/css"* ]] || fail "$sheet answered $type"
[ -s "$work/sheet" ] || fail "$sheet is empty"

# Signing out leads back to the sign-in form, and the portal then asks again.
code=$(request -L --data-urlencode "_System=Login" --data-urlencode "_Logout=1" \
               --data-urlencode "page=Login" "$base/office/qrv4.exe")
[ "$code" = 200 ] || fail "signing out ended in $code"
code=$(request "$base/office/qrv4.exe?page=QVIndex")
grep -q 'name="_Account"' "$work/body" || fail "after signing out the portal shows no sign-in form ($code)"

# The data files stay out of reach.
code=$(request "$base/office/qrv4v2/data/office.odb")
[ "$code" = 403 ] || fail "office.odb answered $code"

# Running the recipe again refreshes the copy and keeps its users.
"$repo/scripts/apache.sh" "$work/srv/office" > "$work/again.out" 2>&1 || fail "the second run failed"
grep -q "password" "$work/again.out" && fail "the second run made a new instance"
code=$(request -L --data-urlencode "_System=Login" --data-urlencode "_Login=1" \
               --data-urlencode "page=QVIndex" --data-urlencode "_Account=user1" \
               --data-urlencode "Password=$password" "$base/office/qrv4.exe")
grep -q "Signed in as" "$work/body" || fail "after the second run user1 cannot sign in ($code)"

apache_stop
if [ $failures -ne 0 ]; then
  echo "--- error log"
  cat "$root/logs/error.log" 2>/dev/null
  echo "--- recipe"
  cat "$work/recipe.out"
fi
echo "$failures failure(s)"
[ $failures -eq 0 ]
