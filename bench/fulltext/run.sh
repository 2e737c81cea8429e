#!/usr/bin/env bash
# The full-text benchmark over the default corpus and query set, in one command: makes the corpus
# when it is missing (make_corpus.sh), builds fulltext_bench in the release preset and runs it.
# Further arguments go to fulltext_bench (--replicate N, --growth N, --term-growth N, --runs N, --out FILE,
# --caches cold).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
corpus=build/release/fulltext_corpus.txt
[ -f "$corpus" ] || bench/fulltext/make_corpus.sh "$corpus"
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target fulltext_bench
build/release/bench/fulltext/fulltext_bench --corpus "$corpus" --queries bench/fulltext/queries.txt "$@"
