#!/usr/bin/env bash
# Lays out an instance directory from a build tree, adding only what is
# missing, so that it grows as more of the system is built:
#   scripts/instance.sh <build-dir> <instance-dir>
# The instance holds the program (a link to the build output, once built),
# its directories and databases (odbtool init), the site files (page
# templates, and the style sheet below the document root), the locale
# catalogs (links to the ones the build compiled), the machine's time zone
# as the office's (QRV_OFFICE_ZONE another, empty none), zws.ini for port 8080 (or
# QRV_PORT) with a document
# root and an execute alias "/scripts" for the instance directory, and the
# directory of the access log.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <build-dir> <instance-dir>" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
instance=$(realpath -m "$2")

mkdir -p "$instance/wwwroot" "$instance/logfiles"

# A program of the build: where the build puts it, else the first one found.
# Tests lay out instances while others make and remove scratch files in the
# tree, so a search that meets a vanishing one still answers what it found.
build_program() {
  if [ -x "$build/$1" ]; then
    echo "$build/$1"
  else
    find "$build" -name "$(basename "$1")" -type f -perm -u+x -print -quit 2>/dev/null || true
  fi
}

program=$(build_program framework/qrv4.exe)
if [ -n "$program" ] && [ ! -e "$instance/qrv4.exe" ]; then
  ln -sfn "$program" "$instance/qrv4.exe"
fi

# The directories and databases of the instance; existing ones are kept. A
# new instance gets a random administrator password and a first user with a
# random password (account QRV_FIRST_ACCOUNT, default "user1"); only their
# digests are kept, so this is the one time they are shown.
odbtool=$(build_program tools/odbtool)
if [ -n "$odbtool" ]; then
  new_instance=0
  [ -e "$instance/qrv4v2/data/office.odb" ] || new_instance=1
  admin_password=$("$odbtool" init "$instance" | sed -n 's/^administrator password //p')
  if [ -n "$admin_password" ]; then
    echo "Administrator password: $admin_password"
  fi
  if [ $new_instance = 1 ]; then
    account=${QRV_FIRST_ACCOUNT:-user1}
    user_password=$("$odbtool" adduser "$instance" "$account" "${QRV_FIRST_NAME:-First User}" |
                    sed -n 's/^password //p')
    echo "First user: account $account, password: $user_password"
  fi
  if [ -n "$admin_password" ] || [ $new_instance = 1 ]; then
    echo "(Only digests of these passwords are kept: note them now.)"
  fi
  # A new office keeps time where its machine does, with the zone's rule:
  # users who choose no zone of their own see this one (the administration's
  # support page changes it). QRV_OFFICE_ZONE names another; set empty, it
  # leaves the office without one (the program's default then applies).
  if [ $new_instance = 1 ]; then
    zone=${QRV_OFFICE_ZONE-$("$repo/scripts/machine_zone.sh")}
    if [ -n "$zone" ]; then
      office=$instance/qrv4v2/data/office.odb
      config=$("$odbtool" dump "$office" | sed -n 's/^ *child Config -> \([0-9]*\)$/\1/p' | head -n 1)
      if "$odbtool" set "$office" "$config" TimeZone "$zone" >/dev/null; then
        echo "Office time zone: $zone"
      else
        echo "warning: no rule is known for the zone $zone; the office keeps the default" >&2
      fi
    fi
  fi
fi

if [ -d "$repo/site/qrv4v2/page" ] && [ ! -e "$instance/qrv4v2/page" ]; then
  mkdir -p "$instance/qrv4v2"
  ln -sfn "$repo/site/qrv4v2/page" "$instance/qrv4v2/page"
fi

# The shared style sheet and images are static files of the document root.
if [ -d "$repo/site/wwwroot/qrv4v2" ] && [ ! -e "$instance/wwwroot/qrv4v2" ]; then
  ln -sfn "$repo/site/wwwroot/qrv4v2" "$instance/wwwroot/qrv4v2"
fi

# Catalogs are linked one by one: a locale's directory also holds its
# translated pages.
for catalog in "$build"/locale/*/lc.odb; do
  [ -e "$catalog" ] || continue
  locale=$(basename "$(dirname "$catalog")")
  if [ ! -e "$instance/locale/$locale/lc.odb" ]; then
    mkdir -p "$instance/locale/$locale"
    ln -sfn "$catalog" "$instance/locale/$locale/lc.odb"
  fi
done

# Read 0 on the instance directory: its programs run, its data files are
# never sent. Written beside it and renamed into place, so that a layout
# cut short leaves no half a file that the next one would keep; zws and zwm
# sweep the temporary file of one that was killed.
if [ ! -e "$instance/zws.ini" ]; then
  cat > "$instance/zws.ini.~$$" <<INI
[General]
Port=${QRV_PORT:-8080}
Root=$instance/wwwroot
Log=1
LogDaily=1
LogDir=$instance/logfiles
Dirs=1

[Dir1]
Dir=$instance
Alias=/scripts
Read=0
Exec=1
INI
  sync "$instance/zws.ini.~$$" 2>/dev/null || true
  mv -f "$instance/zws.ini.~$$" "$instance/zws.ini"
fi

if [ ! -e "$instance/wwwroot/index.html" ]; then
  cat > "$instance/wwwroot/index.html" <<'HTML'
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Office groupware</title>
<link rel="icon" href="/qrv4v2/icon.svg" type="image/svg+xml">
<meta http-equiv="refresh" content="0; url=/scripts/qrv4.exe"></head>
<body><p><a href="/scripts/qrv4.exe">Open the groupware</a></p></body></html>
HTML
fi

# A service that an earlier release installed names no user of its own and
# so runs as root, and every request with it. Only an install gives it the
# user, the data and the unit a new install has, so the layout, whole by
# now, ends by saying that one command rather than reporting success.
unit=/etc/systemd/system/VelkarWebServer.service
registration=$instance/VelkarWebServer.svc
runs_as_root=""
if [ -f "$registration" ] && ! grep -q '^Environment=ZWS_USER=' "$registration"; then
  runs_as_root=1
fi
if [ -f "$unit" ] && grep -qF "ZWS_HOME=$instance" "$unit" && ! grep -q '^User=' "$unit"; then
  runs_as_root=1
fi
if [ -n "$runs_as_root" ]; then
  zws=$(build_program bin/zws)
  cat >&2 <<MSG
$0: the service of $instance runs as root, as an earlier release
installed it. To give it a user of its own (zws, or ZWS_USER), hand it its
data and write its unit again, run as root:
  ZWS_HOME=$instance ${zws:-$build/bin/zws} install
MSG
  exit 3
fi
