#!/usr/bin/env bash
# The statistics benchmark in one command: builds stat_bench in the release preset and runs it.
# Further arguments go to Google Benchmark (--benchmark_filter=..., --benchmark_repetitions=N).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target stat_bench
build/release/bench/stat/stat_bench "$@"
