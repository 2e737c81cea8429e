#!/usr/bin/env bash
# Makes the ZIP packages under common/testdata/zip/ that the unzip tests read.
# Needs zip and python3 (both installed by tools/install_deps.sh). The output is
# deterministic: fixed contents, fixed times, no extra attributes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=common/testdata/zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

python3 - "$work" <<'PY'
import sys, os
work = sys.argv[1]
# A UTF-16LE text with its byte-order mark, as the packages carry.
text = "".join(f"<p n='{i}'>天地玄黃，宇宙洪荒。日月盈昃，辰宿列張。</p>\r\n" for i in range(300))
open(os.path.join(work, "book.xml"), "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
# Every byte value, so that a stored entry shows any byte handled wrongly.
open(os.path.join(work, "binary.dat"), "wb").write(bytes((i * 7 + i // 256) % 256 for i in range(3000)))
open(os.path.join(work, "second.txt"), "wb").write(b"the second entry is never unpacked\n")
# Compresses far better than any real payload: the ratio limit refuses it.
open(os.path.join(work, "zeros.dat"), "wb").write(bytes(3 << 20))
open(os.path.join(work, "empty.dat"), "wb").write(b"")
PY
touch -d '2020-01-02 03:04:06' "$work"/*

make() {  # make <archive> <zip options...> -- <entries...>
  local name=$1; shift
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  rm -f "$out/$name"
  (cd "$work" && TZ=UTC zip -q -X "${opts[@]}" "$OLDPWD/$out/$name" "$@")
}
make stored.zip -0 -- binary.dat second.txt
make deflated.zip -9 -- book.xml second.txt
make bzip2.zip -Z bzip2 -- book.xml
make zeros.zip -9 -- zeros.dat
make empty.zip -0 -- empty.dat

# Damaged copies, edited in place: the fields are those of the first local header
# (CRC at 14, sizes at 18 and 22) and of the first central header (CRC at 16, sizes at 20
# and 24).
python3 - "$out" <<'PY'
import struct, sys, os
out = sys.argv[1]
def load(name): return bytearray(open(os.path.join(out, name), "rb").read())
def save(name, data): open(os.path.join(out, name), "wb").write(bytes(data))
def central(data): return data.index(b"PK\x01\x02")
def data_start(data):
    n, m = struct.unpack_from("<HH", data, 26)
    return 30 + n + m

# A flipped byte inside the stored data: only the CRC shows it.
d = load("stored.zip"); d[data_start(d) + 100] ^= 0x01; save("stored_badcrc.zip", d)
# Both CRC fields changed alike: the headers agree, the data does not.
d = load("deflated.zip"); c = central(d)
crc = struct.unpack_from("<I", d, 14)[0] ^ 0x5A5A5A5A
struct.pack_into("<I", d, 14, crc); struct.pack_into("<I", d, c + 16, crc); save("deflated_badcrc.zip", d)
# The recorded size smaller than the data.
d = load("deflated.zip"); c = central(d)
size = struct.unpack_from("<I", d, 22)[0] // 2
struct.pack_into("<I", d, 22, size); struct.pack_into("<I", d, c + 24, size); save("deflated_short_size.zip", d)
# Cut off before the central directory.
d = load("deflated.zip"); save("truncated.zip", d[: len(d) // 2])
# Cut inside the compressed data; the directory kept and its offsets moved to match.
d = load("deflated.zip"); s = data_start(d); c = central(d)
csize = struct.unpack_from("<I", d, 18)[0]
removed = csize - 200
d = d[: s + 200] + d[s + csize:]
c -= removed
second = d.index(b"PK\x01\x02", c + 4)
struct.pack_into("<I", d, second + 42, struct.unpack_from("<I", d, second + 42)[0] - removed)
e = d.index(b"PK\x05\x06")
struct.pack_into("<I", d, e + 16, struct.unpack_from("<I", d, e + 16)[0] - removed)
save("truncated_data.zip", d)
# Encrypted flag set in both headers.
d = load("stored.zip"); c = central(d)
d[6] |= 1; d[c + 8] |= 1; save("encrypted_flag.zip", d)
PY
ls -l "$out"
