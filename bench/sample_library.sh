# Sourced (from the repository's root, after a build of orvi_make_sample_library: the release
# build, or the one $bench_build names) by the benchmarks that run the reader on the sample
# library. Sets package: the npm package chinese-poetry when tools/start_offline.sh has fetched it
# into build/chinese-poetry/, else the committed excerpt tests/fixtures/chinese_poetry/.
# prepare_sample_library WORK makes WORK anew: a profile of its own in WORK/home (a private $HOME:
# the reader's first-run copies and the local account land there, not in the user's) and the
# library in WORK/library/, made by the current set-up tool; it exports the reader's folders.
package="$PWD/build/chinese-poetry/package"
[ -f "$package/dist/lunyu/lunyu.json" ] || package="$PWD/tests/fixtures/chinese_poetry"

prepare_sample_library() {
  rm -rf "$1"
  mkdir -p "$1/home"
  export HOME="$1/home" ORVI_PROGRAM_DIR="$PWD" ORVI_DATA_DIR="$1/library/" QT_QPA_PLATFORM=offscreen
  echo "sample library from $package"
  "${bench_build:-build/release}/tools/sample_library/orvi_make_sample_library" "$package" "$ORVI_DATA_DIR" >/dev/null
}
