#!/usr/bin/env bash
# Every benchmark of the object store against SQLite, in one run: the object
# and text-keyed map benchmarks and the calendar's (its build and commit,
# weeks and clash checks) REPEATS times each (default 10: each phase's
# median time per side, the median of its ratios and their spread, lowest
# to highest), then the request-shaped one. A ratio below 1 means the
# object store took less time than SQLite. The aims, in the median: the
# walk and the look-up at most 0.9 (so that a loaded machine, which moves
# the ratios by a tenth or more, keeps them below 1.0), the calendar's build
# and commit at most 1.0.
#
#   bench/store_vs_sqlite.sh [BUILD_DIR] [DIRECTORY] [REPEATS] [COUNT] [ROUNDS] [WEEKS]
#
# ROUNDS is the request-shaped benchmark's (see request_bench.sh), WEEKS the
# calendar's weeks per run (default 5).
#
# DIRECTORY (default: the system's temporary directory) is where the
# databases are written; commits wait for its disk.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
parent=${2:-${TMPDIR:-/tmp}}
repeats=${3:-10}
count=${4:-100000}
request_rounds=${5:-60}
weeks=${6:-5}

lines=$(mktemp)
trap 'rm -f "$lines"' EXIT
for ((i = 0; i < repeats; ++i)); do
  "$build/bench/object_store_bench" "$count" "$parent"
  "$build/bench/string_map_bench" "$count" 10000 "$parent"
  "$build/bench/calendar_week_bench" "$weeks" "$parent"
done | grep -E ' s +SQLite .* ratio ' >"$lines"

echo "loadavg: $(cut -d' ' -f1-3 /proc/loadavg), $repeats runs, $count entries (medians, ratio spread)"
# "<phase, 32 columns> <label> T s   SQLite T s   ratio R" -> phase|T|T|R
sed -E 's/^(.{32}) .* ([0-9.]+) s +SQLite +([0-9.]+) s +ratio ([0-9.]+)$/\1|\2|\3|\4/' "$lines" |
  awk -F'|' '
    function sorted(list, v,   n, i, j, t) {
      n = split(list, v, " ")
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
      }
      return n
    }
    function median(list,   n, v) {
      n = sorted(list, v)
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function spread(list,   n, v) {
      n = sorted(list, v)
      return sprintf("%.2f-%.2f", v[1], v[n])
    }
    !($1 in seen) { seen[$1] = 1; order[++phases] = $1 }
    { ours[$1] = ours[$1] " " $2; theirs[$1] = theirs[$1] " " $3; ratio[$1] = ratio[$1] " " $4 }
    END {
      for (p = 1; p <= phases; ++p) {
        k = order[p]
        printf "%s store %8.3f s   SQLite %8.3f s   ratio %.2f (%s)\n", k, median(ours[k]),
               median(theirs[k]), median(ratio[k]), spread(ratio[k])
        if (k ~ /^(look up random keys|walk the whole map in order|build and commit) /) {
          name = k
          sub(/ +$/, "", name)
          aim = k ~ /^build and commit / ? 1.0 : 0.9
          printf "aim %s at most %.1f x SQLite in the median: %s (%.2f)\n", name, aim,
                 median(ratio[k]) <= aim ? "met" : "not met", median(ratio[k])
        }
      }
    }'
"$repo/bench/request_bench.sh" "$build" "$parent" "$request_rounds"
