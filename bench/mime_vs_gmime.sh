#!/usr/bin/env bash
# The MIME parser against GMime 3 on one corpus: Python's own test messages
# and 200 larger ones its email package builds from a fixed seed
# (bench/mime_corpus.py). Prints one line per phase, parse and decode, with
# each side's median time and the median ratio (ours over GMime; below 1
# means ours took less time).
#
#   bench/mime_vs_gmime.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
rounds=${2:-7}
program=$build/bench/mime_vs_gmime
if [ ! -x "$program" ]; then
  echo "no $program: GMime 3 (libgmime-3.0-dev) was missing when $build was configured" >&2
  exit 1
fi
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
python3 "$repo/bench/mime_corpus.py" "$corpus"
echo "loadavg: $(cut -d' ' -f1-3 /proc/loadavg)"
"$program" "$corpus" "$rounds" 2>/dev/null
