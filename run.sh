#!/usr/bin/env bash
# Installs what is missing to build and serve (not the tests' peers:
# ./test.sh installs those), builds what it serves, lays out an instance
# (adding only what is missing, never changing its data) and serves it with
# zws on http://127.0.0.1:8080/ in the foreground until Ctrl-C. The
# instance is var/instance/; QRV_PORT=<port> makes or reuses
# var/instance-<port>/ on that port instead, beside the others. A new
# instance gets a random administrator password and a first user account
# with a random password, both printed once while it is laid out, and the
# machine's time zone as the office's.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh serve
cmake -S . -B build -G Ninja >/dev/null
# Only what the instance serves: the program, the server and its manager,
# the database tool that lays the instance out, and the locale catalogs.
# ./test.sh builds the rest (tests, benchmarks, the sync tools).
cmake --build build --target qrv4 zws zwm odbtool catalogs
# A new instance gets the machine's time zone, with its rule, as the office's.
instance=var/instance
if [ -n "${QRV_PORT:-}" ]; then
  case "$QRV_PORT" in
    *[!0-9]* | '') echo "run.sh: QRV_PORT must be a port number, not '$QRV_PORT'" >&2; exit 2 ;;
  esac
  instance=var/instance-$QRV_PORT
fi
scripts/instance.sh build "$instance"
port=$(sed -n 's/^Port=//p' "$instance/zws.ini" | head -n 1)
echo
echo "Serving $instance on http://127.0.0.1:${port:-80}/ (Ctrl-C stops the server)"
echo "Sign in with the first user's account and password printed when the instance was made."
ZWS_HOME="$PWD/$instance" ZWS_ADDRESS=127.0.0.1 exec build/bin/zws application
