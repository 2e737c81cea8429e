#!/usr/bin/env bash
# Installs what is missing, checks the line limit and the format, builds the test build (ASan
# and UBSan) and runs every test, builds everything with clang to check the lock annotations and
# runs each benchmark once on a tiny input, runs each fuzz target for a short time, then the
# threading tests under ThreadSanitizer. ORVI_JOBS limits the parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
# No tracked C++ or Python line over 120 characters.
tools/check_line_length.py
# Every tracked C++ file formatted as .clang-format says.
tools/check_format.sh
jobs="${ORVI_JOBS:-$(nproc)}"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset debug -j "$jobs"
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"
tools/bench_smoke.sh build/clang
tools/fuzz.sh 10
cmake --preset tsan >/dev/null
# Only the test programs that hold threading tests (suites named *Concurrency*) are built here.
tsan_targets=$(grep -rl --include='*_test.cpp' 'Concurrency' common platform storage service page ui |
  xargs -n1 dirname | sort -u | sed 's#/#_#g; s#^#orvi_#; s#$#_tests#')
# shellcheck disable=SC2086
cmake --build --preset tsan -j "$jobs" --target $tsan_targets
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs" --no-tests=ignore
