#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each over its seed corpus for a bounded time, several at once.
# Usage: tools/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
# The page model's targets need fonts: no display, and fontconfig's lifetime caches are no leak.
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cmake --preset fuzz >/dev/null
# Only the fuzz targets and what they link: the reader and the tools are built by the other presets.
fuzz_targets=$(ninja -C build/fuzz -t targets all | sed -n '/^cmake_/d; s/^\([a-z_]*_fuzz\): .*/\1/p')
# shellcheck disable=SC2086
cmake --build --preset fuzz -j "$(nproc)" --target $fuzz_targets

# Runs one target over a copy of its corpus; prints the log's tail and fails when it found something.
fuzz_one() {
  local target=$1 seconds=$2 name corpus work status=0
  name=$(basename "$target")
  corpus=tests/fuzz_corpus/${name%_fuzz}
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  if ! "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    echo "fuzzing $name found a fault:"
    tail -40 "$work.log"
    status=1
  else
    echo "fuzzed $name for ${seconds}s"
  fi
  rm -rf "$work" "$work.log"
  return $status
}
export -f fuzz_one

# Each fuzzer is one process on one core; half the cores keep memory within bounds.
parallel=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
find build/fuzz -type f -name '*_fuzz' -perm -u+x | sort |
  xargs -P "$parallel" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds"
