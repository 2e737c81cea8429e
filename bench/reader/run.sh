#!/usr/bin/env bash
# The reader benchmark in one command: builds orvi_reader, the set-up tool, reader_anchor,
# reader_bench and reader_path_bench in the release preset, prepares a sample library and a
# profile of its own under build/release/bench/reader/run/ (bench/sample_library.sh), and runs
# the benchmark offscreen, offline. Then reader_path_bench runs the whole reader in-process on
# that library (a result page by stage, the memory after a user's path) and on a copy with
# 10,000 book records more (the tree). Further arguments go to reader_bench (--runs N, --open-runs N,
# --dropped-runs N); of them --runs N goes to reader_path_bench too.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target orvi_reader orvi_make_sample_library reader_anchor reader_bench \
  reader_path_bench

source bench/sample_library.sh
work="$root/build/release/bench/reader/run"
prepare_sample_library "$work"
runs=()
bench_args=()
while [ $# -ge 2 ]; do
  [ "$1" = "--runs" ] && runs=(--runs "$2")
  bench_args+=("$1" "$2")
  shift 2
done
bench_args+=("$@")  # an odd one left: reader_bench says how it is used
build/release/bench/reader/reader_bench --reader build/release/ui/main/orvi_reader \
  --anchor build/release/bench/reader/reader_anchor "${bench_args[@]}"
build/release/bench/reader/reader_path_bench path --anchor build/release/bench/reader/reader_anchor "${runs[@]}"
cp -r "$work/library" "$work/library_tree"
ORVI_DATA_DIR="$work/library_tree/" build/release/bench/reader/reader_path_bench tree --books 10000 "${runs[@]}"
rm -rf "$work/library_tree"
