#!/usr/bin/env bash
# The table benchmark against SQLite in one command: builds tables_bench in the release preset
# and runs it over 10^6 rows. Further arguments go to tables_bench (--rows N, --small N,
# --lookups N, --runs N, --seed N). The files (about 1 GiB) go to a folder under $TMPDIR or /tmp.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target tables_bench
build/release/bench/tables/tables_bench "$@"
