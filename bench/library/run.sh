#!/usr/bin/env bash
# The library benchmark in one command: makes the corpus with its fields when it is missing
# (bench/fulltext/make_corpus.sh --fields), builds library_bench in the release preset and runs it.
# Further arguments go to library_bench (--poems N, --runs N, --queries FILE, --keep DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
corpus=build/release/library_corpus.tsv
[ -f "$corpus" ] || bench/fulltext/make_corpus.sh --fields "$corpus"
cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target library_bench
build/release/bench/library/library_bench --corpus "$corpus" "$@"
