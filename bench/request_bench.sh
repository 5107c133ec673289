#!/usr/bin/env bash
# One request's database work as a whole process, object store against
# SQLite (see request_bench_main.cpp), timed by hyperfine in one run with the
# two sides interleaved run by run. Prints each side's median time, the
# ratio (object store / SQLite), and each side's peak resident size.
#
#   bench/request_bench.sh [BUILD_DIR] [DIRECTORY] [RUNS]
#
# DIRECTORY (default: a new one under the system's temporary directory) holds
# the two databases; it should be on the disk a server would use, since each
# commit waits for it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
parent=${2:-${TMPDIR:-/tmp}}
runs=${3:-40}
program="$build/bench/request_bench"
[ -x "$program" ] || { echo "request_bench: $program is not built" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "request_bench: hyperfine is missing (scripts/deps.sh)" >&2; exit 2; }

dir=$(mktemp -d "$parent/request_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$program" prepare "$dir"

csv="$dir/times.csv"
hyperfine --style none --shell=none --warmup 5 --runs "$runs" \
  --export-csv "$csv" \
  -n store "$program store $dir" \
  -n sqlite "$program sqlite $dir" >/dev/null

# Columns: command,mean,stddev,median,user,system,min,max (seconds).
median() { awk -F, -v name="$1" '$1 == name { print $4 }' "$csv"; }
store=$(median store)
sqlite=$(median sqlite)

# Peak resident sizes, in KiB, of one run each (the median of five).
rss() {
  for _ in 1 2 3 4 5; do "$program" "$1" "$dir" --rss; done | sort -n | sed -n 3p
}
store_rss=$(rss store)
sqlite_rss=$(rss sqlite)

awk -v s="$store" -v q="$sqlite" -v sr="$store_rss" -v qr="$sqlite_rss" 'BEGIN {
  printf "%-32s %s %8.3f s   SQLite %8.3f s   ratio %.2f\n", "request (whole process, median)",
         "object store", s, q, s / q
  printf "%-32s %s %8d KiB SQLite %8d KiB ratio %.2f\n", "request peak resident size",
         "object store", sr, qr, sr / qr
}'
