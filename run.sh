#!/usr/bin/env bash
# Installs what is missing, builds, lays out an instance under var/instance/
# (adding only what is missing) and serves it with zws on
# http://127.0.0.1:8080/ in the foreground until Ctrl-C. A new instance gets
# a random administrator password, printed once while it is laid out.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
scripts/instance.sh build var/instance
echo
echo "Serving var/instance on http://127.0.0.1:8080/ (Ctrl-C stops the server)"
ZWS_HOME="$PWD/var/instance" ZWS_ADDRESS=127.0.0.1 exec build/bin/zws application
