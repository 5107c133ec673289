#!/usr/bin/env bash
# Serves the groupware through Debian's Apache httpd:
#   scripts/apache.sh <destination> [name]
# Installs apache2 where it is missing, lays out a copy of an instance in
# <destination> (default name "office"): a new instance the first time, with
# its passwords printed once; later runs refresh the program, pages, catalogs
# and static files and keep the data. The copy holds no links (the build tree
# may sit in a home directory the server cannot enter) and belongs to the
# server's user. The program directory is then registered with vdirsetup as
# /<name>, the static files as /qrv4v2, and the server's configuration is
# checked and reloaded.
#
# QRV_BUILD names a build tree to take as it is (default: build/ of this
# checkout, where the programs the recipe uses are built first);
# APACHE_USER the server's user (default: Debian's, www-data);
# VDIRSETUP_CONF_DIR the directory the server includes (default
# /etc/apache2/conf-enabled); QRV_APACHE_RELOAD=0 leaves the reload to the
# caller (a server of one's own that includes that directory).
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 <destination> [name]" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${QRV_BUILD:-$repo/build}")
dest=$(realpath -m "$1")
name=${2:-office}
conf_dir=${VDIRSETUP_CONF_DIR:-/etc/apache2/conf-enabled}
reload=${QRV_APACHE_RELOAD:-1}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if ! command -v apache2ctl >/dev/null && [ ! -x /usr/sbin/apache2ctl ]; then
  echo "Installing apache2"
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq apache2 >/dev/null
fi

# What the recipe uses is built first, in this checkout's build tree (as
# the checkout's owner when run through sudo, so that the tree stays
# theirs); a tree named by QRV_BUILD is taken as it is.
if [ -z "${QRV_BUILD:-}" ]; then
  "$repo/scripts/deps.sh" serve
  as_owner=()
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    as_owner=(sudo -u "$SUDO_USER")
  fi
  "${as_owner[@]}" cmake -S "$repo" -B "$build" -G Ninja >/dev/null
  "${as_owner[@]}" cmake --build "$build" --target qrv4 odbtool vdirsetup_command catalogs >/dev/null
fi
vdirsetup=$build/vdirsetup/vdirsetup
for program in "$build/framework/qrv4.exe" "$build/tools/odbtool" "$vdirsetup"; do
  [ -x "$program" ] || { echo "$0: $program is missing: build first (cmake --build build)" >&2; exit 1; }
done

# The server's user; Debian names it in apache2's envvars.
user=${APACHE_USER:-}
if [ -z "$user" ] && [ -r /etc/apache2/envvars ]; then
  user=$(sed -n 's/^export APACHE_RUN_USER=//p' /etc/apache2/envvars | head -n 1)
fi
user=${user:-www-data}
if [ "$user" != "$(id -un)" ] && [ "$(id -u)" -ne 0 ]; then
  echo "$0: the copy must belong to $user: run as root (or set APACHE_USER to yourself)" >&2
  exit 1
fi

# A fresh instance is laid out in a scratch directory and copied with its
# links resolved; an existing copy gets the current programs and site files
# and keeps its data, its settings and its passwords.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dest"
if [ -e "$dest/qrv4v2/data/office.odb" ]; then
  QRV_PORT=80 "$repo/scripts/instance.sh" "$build" "$work/instance" >/dev/null
  rm -rf "$work/instance/qrv4v2/data" "$work/instance/qrv4v2/file" "$work/instance/qrv4v2/module"
else
  QRV_PORT=80 "$repo/scripts/instance.sh" "$build" "$work/instance"
fi
# zws's settings and front page have no use under Apache.
rm -f "$work/instance/zws.ini" "$work/instance/wwwroot/index.html"
cp -rL --remove-destination "$work/instance/." "$dest/"
[ "$user" = "$(id -un)" ] || chown -R "$user:$(id -gn "$user")" "$dest"
# The server's user needs to pass through every directory above the copy.
# Asked as that user where we may; else read from the mode's number, whose
# last digit is the others' (the letters put a sticky bit where the x is).
searchable_by_server() {
  if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
    runuser -u "$user" -- test -x "$1"
  else
    [ $(( 0$(stat -c %a "$1") & 1 )) -eq 1 ]
  fi
}
dir=$(dirname "$dest")
while [ "$dir" != / ]; do
  searchable_by_server "$dir" ||
    echo "warning: $dir is not searchable by $user: the server cannot reach $dest" >&2
  dir=$(dirname "$dir")
done

mkdir -p "$conf_dir"
VDIRSETUP_CONF_DIR="$conf_dir" "$vdirsetup" "$name" "$dest"
# The pages name their style sheet and images under /qrv4v2 of the site.
static=$dest/wwwroot/qrv4v2
cat > "$conf_dir/.vdir-qrv4v2.conf.$$" <<CONF
# Written by scripts/apache.sh: the static files of the groupware's pages.
Alias "/qrv4v2" "$static"
<Directory "$static">
    Options None
    AllowOverride None
    Require all granted
</Directory>
CONF
mv "$conf_dir/.vdir-qrv4v2.conf.$$" "$conf_dir/vdir-qrv4v2.conf"

if [ "$reload" != 0 ]; then
  $sudo apache2ctl configtest
  $sudo apache2ctl graceful || $sudo apache2ctl start
fi
echo "Registered: http://$(hostname -f 2>/dev/null || hostname)/$name/qrv4.exe"
