#!/usr/bin/env bash
# Sets up whatever is missing and starts the reader offline on the sample library:
#  1. the Debian packages (tools/install_deps.sh: quick when they are all there);
#  2. a release build of orvi_reader and of the set-up tool (build/release; only what changed);
#  3. the sample library in sample_library/ (never committed): the Analects, the Book of Songs
#     and the Three Hundred Tang Poems from the npm package chinese-poetry (MIT, fetched once
#     with `npm pack` into build/chinese-poetry/), and the local account: the per-user file
#     "offline_account.xml" is made once and serves every library, a second one included;
#  4. orvi_reader --offline on it, with the repository as the program folder.
# Usage: tools/start_offline.sh [further arguments for orvi_reader]
# ORVI_DATA_DIR names another library folder (run again on a library that refuses the account, it
# gives that library the account of the file); ORVI_JOBS limits the build's parallel jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
library="${ORVI_DATA_DIR:-$root/sample_library}"
package_version=2.0.1
package="$root/build/chinese-poetry/package"
# The package files the set-up reads, and the licence that goes with them.
package_files=(LICENSE dist/lunyu/lunyu.json dist/shijing/shijing.json dist/mengxue/tangshisanbaishou.json)

"$root/tools/install_deps.sh"

cd "$root"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release ${ORVI_JOBS:+-j "$ORVI_JOBS"} --target orvi_reader orvi_make_sample_library

# The set-up copies the licence last: a library without it still needs the package. The set-up
# itself always runs: on a complete library it only checks that the account logs in.
if [ ! -f "$library/LICENSE.chinese-poetry" ] && [ ! -f "$package/dist/lunyu/lunyu.json" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "chinese-poetry@$package_version" >/dev/null)
  mkdir -p "$root/build/chinese-poetry"
  tar -xzf "$work/chinese-poetry-$package_version.tgz" -C "$root/build/chinese-poetry" "${package_files[@]/#/package/}"
  rm -rf "$work"
  trap - EXIT
fi
ORVI_PROGRAM_DIR="$root" build/release/tools/sample_library/orvi_make_sample_library "$package" "$library"

ORVI_PROGRAM_DIR="$root" ORVI_DATA_DIR="$library/" exec build/release/ui/main/orvi_reader --offline "$@"
