#!/usr/bin/env bash
# Makes the default corpus of fulltext_bench from the npm package chinese-poetry (MIT): one poem per
# line, its paragraphs joined with nothing between them. A poem is every JSON object of the package
# that has a "paragraphs" list of texts; files are read in name order, line breaks inside a
# paragraph are dropped. Installs nodejs and npm when they are missing (as root, or through sudo).
# With --fields, each line is "collection TAB author TAB title TAB poem" instead: the collection is
# the package folder the poem's file lies in, author and title the poem's own (a "rhythmic" stands
# for a missing title), empty when it has none, tabs in them turned into blanks; the poems are the
# same, in the same order (the library benchmark groups them into books).
# Usage: bench/fulltext/make_corpus.sh [--fields] [OUT]    (default: build/release/fulltext_corpus.txt)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fields=0
if [ "${1:-}" = "--fields" ]; then
  fields=1
  shift
fi
out="${1:-$root/build/release/fulltext_corpus.txt}"
version=2.0.1

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "nodejs and npm are missing, and installing them needs root or sudo" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y nodejs npm
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
npm install --silent --no-save --no-audit --no-fund --prefix "$work" "chinese-poetry@$version"
mkdir -p "$(dirname "$out")"
node - "$work/node_modules/chinese-poetry/dist" "$fields" >"$out.part" <<'SCRIPT'
const fs = require('fs');
const path = require('path');
const root = process.argv[2];
const withFields = process.argv[3] === '1';
function files(folder) {
  return fs.readdirSync(folder, {withFileTypes: true})
      .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
      .flatMap(e => e.isDirectory() ? files(path.join(folder, e.name))
                                    : e.name.endsWith('.json') ? [path.join(folder, e.name)] : []);
}
const lines = [];
const field = x => (typeof x === 'string' ? x.replace(/[\t\r\n]/g, ' ') : '');
function walk(value, collection) {
  if (Array.isArray(value)) return value.forEach(v => walk(v, collection));
  if (value === null || typeof value !== 'object') return;
  const p = value.paragraphs;
  if (Array.isArray(p) && p.every(x => typeof x === 'string')) {
    const poem = p.join('').replace(/[\r\n]/g, '');
    lines.push(withFields ? [collection, field(value.author), field(value.title || value.rhythmic), field(poem)].join('\t')
                          : poem);
  }
  Object.values(value).forEach(v => walk(v, collection));
}
for (const file of files(root)) {
  walk(JSON.parse(fs.readFileSync(file, 'utf8')), path.relative(root, file).split(path.sep)[0]);
}
process.stdout.write(lines.join('\n') + '\n');
SCRIPT
mv "$out.part" "$out"
echo "$out: $(wc -l <"$out") poems, $(wc -c <"$out") bytes"
