#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test; then builds again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the unit and CGI tests there; then
# builds the fuzz targets with clang and gives each a short run over its
# corpus. Arguments go to the first two ctest runs (e.g. -L store).
# QRV_TEST_SANITIZE=0 or QRV_TEST_FUZZ=0 leave a stage out.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# Many tests spend part of their time waiting for the programs and servers
# they start, so half as many tests again as there are cores keep the cores
# busy: on two cores the sanitizer stage's tests took 470 s in place of 556.
cores=$(nproc)
jobs=$((cores + (cores + 1) / 2))
# Compiler-cache entries name sources relative to the checkout, so a fresh
# clone in another directory reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

cmake -S . -B build -G Ninja -DQRV_WERROR=ON >/dev/null
cmake --build build

# The fuzz tree compiles its catalogs with the plain tree's odbtool, so it
# builds only what the fuzz targets link. It needs nothing else of the
# other stages, so it is built meanwhile, one compile at a time at the
# lowest priority: it takes the time the cores would otherwise spend idle
# while tests wait for their programs. Its stage stops it and builds the
# rest itself.
fuzz_build=
if [ "${QRV_TEST_FUZZ:-1}" != 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQRV_FUZZ=ON \
    -DQRV_CATALOG_TOOL="$PWD/build/tools/odbtool" >/dev/null
  # A process group of its own (job control on for this one job), so that
  # stopping it stops its compiler too.
  set -m
  nice -n 19 cmake --build build-fuzz --target fuzzers -j 1 \
    >build-fuzz/background-build.log 2>&1 &
  fuzz_build=$!
  set +m
  trap 'kill -TERM -- "-$fuzz_build" 2>/dev/null || true' EXIT
fi

ctest --test-dir build --output-on-failure -j "$jobs" "$@"

if [ "${QRV_TEST_SANITIZE:-1}" != 0 ]; then
  # The kill soak, the browser journeys and the benchmarks measure the
  # programs' behaviour over time, which the sanitizers slow several times
  # over; they run in the plain build above.
  cmake -S . -B build-asan -G Ninja -DQRV_WERROR=ON -DQRV_SANITIZE=ON >/dev/null
  cmake --build build-asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'soak|browser|bench' "$@"
fi

if [ -n "$fuzz_build" ]; then
  # Two builds of one tree at once would spoil its logs; what the stopped
  # one left half done is compiled again.
  kill -TERM -- "-$fuzz_build" 2>/dev/null || true
  wait "$fuzz_build" || true
  trap - EXIT
  cmake --build build-fuzz --target fuzzers
  ctest --test-dir build-fuzz --output-on-failure -j 4 -L fuzz
fi
