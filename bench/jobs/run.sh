#!/usr/bin/env bash
# The jobs benchmark in one command: builds the set-up tool and jobs_bench in the release preset,
# makes a new sample library and profile under build/release/bench/jobs/run/ (the import adds
# books to it; bench/sample_library.sh), and runs it offscreen, offline. Further arguments
# (--runs N) go to jobs_bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target orvi_make_sample_library jobs_bench

source bench/sample_library.sh
work="$root/build/release/bench/jobs/run"
prepare_sample_library "$work"
build/release/bench/jobs/jobs_bench --package "$package" "$@"
