#!/usr/bin/env bash
# The library benchmark in one command: makes the corpus with its fields when it is missing
# (bench/fulltext/make_corpus.sh --fields), builds library_bench in the release preset and runs it.
# With BENCH=local it builds and runs local_bench instead (bench/local/run.sh), over the same books.
# Further arguments go to the program (--poems N, --runs N, --queries FILE, --keep DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
bench="${BENCH:-library}"
corpus=build/release/library_corpus.tsv
[ -f "$corpus" ] || bench/fulltext/make_corpus.sh --fields "$corpus"
cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target "${bench}_bench"
"build/release/bench/$bench/${bench}_bench" --corpus "$corpus" "$@"
