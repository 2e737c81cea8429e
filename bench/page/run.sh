#!/usr/bin/env bash
# The page benchmark in one command: builds page_bench in the release preset and runs it
# offscreen. Further arguments go to Google Benchmark (--benchmark_filter=...,
# --benchmark_repetitions=N).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target page_bench
QT_QPA_PLATFORM=offscreen build/release/bench/page/page_bench "$@"
