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

if [ "${QRV_TEST_FUZZ:-1}" != 0 ]; then
  # The fuzz tree compiles its catalogs with the plain tree's odbtool, so it
  # builds only what the fuzz targets link.
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQRV_FUZZ=ON \
    -DQRV_CATALOG_TOOL="$PWD/build/tools/odbtool" >/dev/null
  cmake --build build-fuzz --target fuzzers
  ctest --test-dir build-fuzz --output-on-failure -j 4 -L fuzz
fi
