#!/usr/bin/env bash
# Replays a fuzz target's corpus (every input that ever made it fail is
# kept there) and fuzzes it for QRV_FUZZ_SECONDS (default 20). New inputs
# go to the work directory, never into the corpus of the repository.
#   smoke.sh TARGET CORPUS WORK MAX_LEN
set -euo pipefail
target=$1 corpus=$2 work=$3 max_len=$4
mkdir -p "$work"
exec "$target" -max_total_time="${QRV_FUZZ_SECONDS:-20}" -timeout=25 -rss_limit_mb=2048 \
  -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/" "$work" "$corpus"
