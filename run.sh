#!/usr/bin/env bash
# Installs what is missing, builds, and runs what the system has so far.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
echo
echo "Built libraries:"
find build -maxdepth 2 -name 'lib*.a' -printf '  %P\n' | sort
echo
echo "Nothing to serve yet: the CGI program and the HTTP server arrive with the framework and zws."
