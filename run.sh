#!/usr/bin/env bash
# Installs what is missing, builds what it serves, lays out an instance under var/instance/
# (adding only what is missing) and serves it with zws on
# http://127.0.0.1:8080/ (the port of its zws.ini; QRV_PORT chooses it for a
# new instance) in the foreground until Ctrl-C. A new instance gets a random
# administrator password and a first user account with a random password,
# both printed once while it is laid out, and the machine's time zone as the
# office's.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
# Only what the instance serves: the program, the server and its manager,
# the database tool that lays the instance out, and the locale catalogs.
# ./test.sh builds the rest (tests, benchmarks, the sync tools).
cmake --build build --target qrv4 zws zwm odbtool catalogs
# A new instance gets the machine's time zone, with its rule, as the office's.
scripts/instance.sh build var/instance
port=$(sed -n 's/^Port=//p' var/instance/zws.ini | head -n 1)
echo
echo "Serving var/instance on http://127.0.0.1:${port:-80}/ (Ctrl-C stops the server)"
echo "Sign in with the first user's account and password printed when the instance was made."
ZWS_HOME="$PWD/var/instance" ZWS_ADDRESS=127.0.0.1 exec build/bin/zws application
