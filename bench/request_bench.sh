#!/usr/bin/env bash
# One request's database work as a whole process, object store against
# SQLite (see request_bench_main.cpp): prepares the two databases, then times
# ROUNDS requests on each side, the sides taking turns so that a changing
# load on the machine falls on both. Prints each side's median time, the
# median of the rounds' ratios (object store / SQLite), and each side's
# median peak resident size.
#
#   bench/request_bench.sh [BUILD_DIR] [DIRECTORY] [ROUNDS]
#
# DIRECTORY (default: a new one under the system's temporary directory) holds
# the two databases; it should be on the disk a server would use, since each
# commit waits for it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
parent=${2:-${TMPDIR:-/tmp}}
rounds=${3:-60}
program="$build/bench/request_bench"
[ -x "$program" ] || { echo "request_bench: $program is not built" >&2; exit 2; }

dir=$(mktemp -d "$parent/request_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$program" prepare "$dir"
"$program" compare "$dir" "$rounds"
