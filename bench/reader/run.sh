#!/usr/bin/env bash
# The reader benchmark in one command: builds orvi_reader, the set-up tool, reader_anchor and
# reader_bench in the release preset, prepares a sample library and a profile of its own under
# build/release/bench/reader/ (a private $HOME: the reader's first-run copies and the local
# account land there, not in the user's), and runs the benchmark offscreen, offline.
# The library comes from the npm package chinese-poetry when tools/start_offline.sh has fetched
# it into build/chinese-poetry/, else from the committed excerpt tests/fixtures/chinese_poetry/.
# Further arguments go to reader_bench (--runs N).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target orvi_reader orvi_make_sample_library reader_anchor reader_bench

package="$root/build/chinese-poetry/package"
[ -f "$package/dist/lunyu/lunyu.json" ] || package="$root/tests/fixtures/chinese_poetry"
work="$root/build/release/bench/reader/run"
mkdir -p "$work/home"
export HOME="$work/home" ORVI_PROGRAM_DIR="$root" ORVI_DATA_DIR="$work/library/" QT_QPA_PLATFORM=offscreen
echo "sample library from $package"
build/release/tools/sample_library/orvi_make_sample_library "$package" "$ORVI_DATA_DIR" >/dev/null
build/release/bench/reader/reader_bench --reader build/release/ui/main/orvi_reader \
  --anchor build/release/bench/reader/reader_anchor "$@"
