#!/usr/bin/env bash
# Runs every benchmark program of a build once on a tiny input, each under a time limit, so that a
# benchmark that no longer runs, crashes or hangs fails the check; the figures mean nothing here.
# A program under BUILD/bench/ that this script does not know fails it too.
# Usage: tools/bench_smoke.sh BUILD     (e.g. build/clang; the whole build done)
# ORVI_BENCH_SMOKE_SECONDS sets the limit of each program (180 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: tools/bench_smoke.sh BUILD}"
limit="${ORVI_BENCH_SMOKE_SECONDS:-180}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The corpora of the full-text and library benchmarks, from the committed excerpt: one poem a line,
# and the same poems as "collection TAB author TAB title TAB poem" (bench/fulltext/make_corpus.sh).
# A poem is an object with a "paragraphs" list of texts, as make_corpus.sh takes it; 20 a file.
python3 - tests/fixtures/chinese_poetry/dist "$work" <<'SCRIPT'
import json, pathlib, sys
root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
def walk(value, found):
    if isinstance(value, list):
        for item in value: walk(item, found)
    elif isinstance(value, dict):
        lines = value.get('paragraphs')
        if isinstance(lines, list) and all(isinstance(line, str) for line in lines):
            found.append(value)
        for item in value.values(): walk(item, found)
poems = []
for path in sorted(root.rglob('*.json')):
    found = []
    walk(json.loads(path.read_text(encoding='utf-8')), found)
    for poem in found[:20]:
        title = str(poem.get('title') or poem.get('chapter') or '')
        poems.append((path.parent.name, str(poem.get('author', '')), title, ''.join(poem['paragraphs'])))
(out / 'corpus.txt').write_text(''.join(p[3] + '\n' for p in poems), encoding='utf-8')
(out / 'corpus.tsv').write_text(''.join('\t'.join(p) + '\n' for p in poems), encoding='utf-8')
SCRIPT

bench_build="$build"
source bench/sample_library.sh
prepare_sample_library "$work/reader" >/dev/null
export QT_QPA_PLATFORM=offscreen
declare -A smoke=(
  [tables_bench]="--rows 2000 --small 200 --lookups 100 --runs 1"
  [fulltext_bench]="--corpus $work/corpus.txt --queries bench/fulltext/queries.txt --runs 1"
  [library_bench]="--corpus $work/corpus.tsv --runs 1 --rounds 1"
  [local_bench]="--corpus $work/corpus.tsv --runs 1"
  [reader_bench]="--reader $build/ui/main/orvi_reader --anchor $build/bench/reader/reader_anchor --runs 1
    --open-runs 1 --dropped-runs 0"
  [reader_path_bench]="path --anchor $build/bench/reader/reader_anchor --runs 1"
  [jobs_bench]="--package $package --runs 1"
)
# The Google Benchmark programs: one iteration of each benchmark.
for name in cast128_bench char_variant_bench container_file_bench folder_store_bench fulltext_marking_bench \
  stat_bench page_bench emendation_bench tree_bench; do
  smoke[$name]=--benchmark_min_time=0
done
# reader_anchor is started by reader_bench and reader_path_bench.
started_by_others=(reader_anchor)

failed=0
while IFS= read -r program; do
  name="$(basename "$program")"
  [[ " ${started_by_others[*]} " == *" $name "* ]] && continue
  if [ -z "${smoke[$name]+known}" ]; then
    echo "bench smoke: $program has no smoke run in tools/bench_smoke.sh" >&2
    failed=1
    continue
  fi
  log="$work/$name.log"
  started=$SECONDS
  # shellcheck disable=SC2086
  if timeout --kill-after=10 "$limit" "$program" ${smoke[$name]} >"$log" 2>&1; then
    echo "bench smoke: $name ok ($((SECONDS - started)) s)"
  else
    status=$?
    [ "$status" -eq 124 ] && reason="no end within $limit s" || reason="exit status $status"
    echo "bench smoke: $name failed: $reason; the end of its output:" >&2
    tail -n 30 "$log" >&2
    failed=1
  fi
done < <(find "$build/bench" -type f -executable -not -path '*/CMakeFiles/*' | sort)
# The class of 100 more books expanding in the reader's tree, on a copy of the library.
cp -r "$ORVI_DATA_DIR" "$work/library_tree"
if ! ORVI_DATA_DIR="$work/library_tree/" timeout --kill-after=10 "$limit" "$build/bench/reader/reader_path_bench" \
  tree --books 100 --runs 1 >"$work/tree.log" 2>&1; then
  echo "bench smoke: reader_path_bench tree failed; the end of its output:" >&2
  tail -n 30 "$work/tree.log" >&2
  failed=1
fi
exit "$failed"
