#!/usr/bin/env bash
# The tree benchmark in one command: builds tree_bench in the release preset and runs it
# offscreen. Further arguments go to Google Benchmark (--benchmark_filter=...,
# --benchmark_repetitions=N).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target tree_bench
QT_QPA_PLATFORM=offscreen build/release/bench/tree/tree_bench "$@"
