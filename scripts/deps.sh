#!/usr/bin/env bash
# Installs the Debian packages the build needs and, unless the first
# argument is "serve", those the tests need too (their real peers, the
# browser and its fonts, the npm packages of the browser tests), only when
# missing. ./run.sh asks for "serve": what configures and builds the tree
# and serves an instance, none of the test peers (dovecot, Apache, nginx,
# lighttpd, chromium ...). Every package-manager step waits for the lock
# another install holds instead of failing, so two runs on one machine may
# start together.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
profile=${1:-all}

# The build: the toolchain, the libraries the programs link, and the
# test and benchmark libraries, which configuring the tree looks for.
packages=(
  g++ cmake ninja-build pkg-config ccache mold
  libicu-dev libmd-dev libsodium-dev tzdata
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  media-types libcurl4-openssl-dev
  libncurses-dev libical-dev
)
# The tests and benchmarks: the fuzz tree's compiler, real peers, the
# browser, the sync clients of the end-to-end tests.
if [ "$profile" != serve ]; then
  packages+=(
    clang libclang-rt-dev
    libgmime-3.0-dev libpython3.11-testsuite
    curl systemd tmux
    chromium fonts-dejavu-core
    apache2
    python3-aiosmtpd
    python3-vobject python3-icalendar python3-dateutil
    khard khal vdirsyncer
    dovecot-pop3d dovecot-imapd
    lighttpd nginx-light fcgiwrap apache2-utils
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Japanese glyphs for the browser tests' pages in Japanese: either font
# family will do, and the smaller one is installed when neither is there.
if [ "$profile" != serve ] &&
   ! dpkg-query -W -f='${Status}' fonts-noto-cjk 2>/dev/null | grep -q "install ok installed" &&
   ! dpkg-query -W -f='${Status}' fonts-ipafont-gothic 2>/dev/null | grep -q "install ok installed"; then
  missing+=(fonts-ipafont-gothic)
fi
# Node may come from another source than Debian's packages (which split it
# into nodejs and npm); what counts is that both commands are there.
if [ "$profile" != serve ] && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  missing+=(nodejs npm)
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
lock_wait=(-o DPkg::Lock::Timeout=600)

# apt-get update takes the lock of the package lists, which older apt does
# not wait for: retry while another run holds it, for up to ten minutes.
apt_update() {
  local deadline=$((SECONDS + 600)) err
  err=$(mktemp)
  until $sudo apt-get "${lock_wait[@]}" update -qq 2>"$err"; do
    if ! grep -q "Could not get lock\|Unable to lock" "$err" || [ $SECONDS -ge $deadline ]; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    sleep 5
  done
  rm -f "$err"
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_update
  # No service starts while its package installs (the Debian way, a
  # policy-rc.d that denies every start): lighttpd and nginx would both reach
  # for port 80, and the tests run every server themselves. A policy already
  # in place is kept.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    made_policy=1
    trap '$sudo rm -f "$policy"' EXIT
  fi
  $sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
  if [ "$made_policy" = 1 ]; then
    $sudo rm -f "$policy"
    trap - EXIT
  fi
  # The mail tests and the benchmarks run dovecot, lighttpd, nginx and
  # fcgiwrap from private configurations on loopback. The system services
  # their packages enable would answer on every interface (dovecot with the
  # machine's own accounts): stop and disable those this run installed (one
  # installed before is left as it was).
  for service in dovecot lighttpd nginx fcgiwrap; do
    case " ${missing[*]} " in
      *" $service"*)
        $sudo systemctl disable --now "$service.service" "$service.socket" >/dev/null 2>&1 || true
        $sudo invoke-rc.d "$service" stop >/dev/null 2>&1 || true
        ;;
    esac
  done
fi

# The browser tests' npm packages, exactly as the lock file pins them. The
# lock keeps two runs from filling node_modules at once; the copy of the
# lock file that a finished install leaves in node_modules tells whether it
# is current.
browser="$repo/tests/browser"
if [ "$profile" != serve ] && [ -f "$browser/package-lock.json" ]; then
  (
    flock 9
    if ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"; then
      echo "Installing the browser tests' npm packages"
      npm ci --prefix "$browser" --no-audit --no-fund --loglevel=error
      cp "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"
    fi
  ) 9>"$browser/.npm-install.lock"
fi
