#!/usr/bin/env python3
"""CAST-128 (RFC 2144) for the test peers, standard library only.

The substitution boxes are the RFC's Appendix A tables, read from
common/cast128_sboxes.cpp; the rest is written from the RFC. The peers speak the
wire convention: every 32-bit word of a key or block is taken from memory
little-endian, that is, RFC 2144 applied to bytes reversed within each group of four.

    tests/peers/cast128.py --check common/testdata/cast5_openssl_vectors.txt

checks this implementation against OpenSSL's CAST5-ECB vectors (RFC byte order).
"""
import os
import re
import sys

_HERE = os.path.dirname(os.path.realpath(__file__))
_SBOX_SOURCE = os.path.join(_HERE, "..", "..", "common", "cast128_sboxes.cpp")


def _load_sboxes(path):
    with open(path, encoding="utf-8") as f:
        words = [int(w, 16) for w in re.findall(r"0x([0-9a-fA-F]{8})", f.read())]
    if len(words) != 8 * 256:
        raise SystemExit("%s: expected 2048 S-box words, found %d" % (path, len(words)))
    return [words[256 * i:256 * (i + 1)] for i in range(8)]


S1, S2, S3, S4, S5, S6, S7, S8 = _load_sboxes(_SBOX_SOURCE)
M32 = 0xFFFFFFFF


def _rotl(v, r):
    r &= 31
    return ((v << r) | (v >> (32 - r))) & M32 if r else v


def _f(kind, d, km, kr):
    if kind == 1:
        i = _rotl((km + d) & M32, kr)
    elif kind == 2:
        i = _rotl(km ^ d, kr)
    else:
        i = _rotl((km - d) & M32, kr)
    a, b, c, e = S1[i >> 24], S2[(i >> 16) & 255], S3[(i >> 8) & 255], S4[i & 255]
    if kind == 1:
        return (((a ^ b) - c) + e) & M32
    if kind == 2:
        return (((a - b) + c) ^ e) & M32
    return (((a + b) ^ c) - e) & M32


def _schedule(key):
    """RFC 2144 section 2.4 over a 16-byte key in RFC byte order: (Km, Kr)."""
    x = list(key)
    z = [0] * 16

    def words(b):
        return [(b[4 * i] << 24) | (b[4 * i + 1] << 16) | (b[4 * i + 2] << 8) | b[4 * i + 3] for i in range(4)]

    def put(b, i, w):
        b[4 * i:4 * i + 4] = [(w >> 24) & 255, (w >> 16) & 255, (w >> 8) & 255, w & 255]

    def z_from_x():
        xw = words(x)
        put(z, 0, xw[0] ^ S5[x[0xD]] ^ S6[x[0xF]] ^ S7[x[0xC]] ^ S8[x[0xE]] ^ S7[x[0x8]])
        put(z, 1, xw[2] ^ S5[z[0x0]] ^ S6[z[0x2]] ^ S7[z[0x1]] ^ S8[z[0x3]] ^ S8[x[0xA]])
        put(z, 2, xw[3] ^ S5[z[0x7]] ^ S6[z[0x6]] ^ S7[z[0x5]] ^ S8[z[0x4]] ^ S5[x[0x9]])
        put(z, 3, xw[1] ^ S5[z[0xA]] ^ S6[z[0x9]] ^ S7[z[0xB]] ^ S8[z[0x8]] ^ S6[x[0xB]])

    def x_from_z():
        zw = words(z)
        put(x, 0, zw[2] ^ S5[z[0x5]] ^ S6[z[0x7]] ^ S7[z[0x4]] ^ S8[z[0x6]] ^ S7[z[0x0]])
        put(x, 1, zw[0] ^ S5[x[0x0]] ^ S6[x[0x2]] ^ S7[x[0x1]] ^ S8[x[0x3]] ^ S8[z[0x2]])
        put(x, 2, zw[1] ^ S5[x[0x7]] ^ S6[x[0x6]] ^ S7[x[0x5]] ^ S8[x[0x4]] ^ S5[z[0x1]])
        put(x, 3, zw[3] ^ S5[x[0xA]] ^ S6[x[0x9]] ^ S7[x[0xB]] ^ S8[x[0x8]] ^ S6[z[0x3]])

    k = []
    for _ in range(2):
        z_from_x()
        k += [S5[z[0x8]] ^ S6[z[0x9]] ^ S7[z[0x7]] ^ S8[z[0x6]] ^ S5[z[0x2]],
              S5[z[0xA]] ^ S6[z[0xB]] ^ S7[z[0x5]] ^ S8[z[0x4]] ^ S6[z[0x6]],
              S5[z[0xC]] ^ S6[z[0xD]] ^ S7[z[0x3]] ^ S8[z[0x2]] ^ S7[z[0x9]],
              S5[z[0xE]] ^ S6[z[0xF]] ^ S7[z[0x1]] ^ S8[z[0x0]] ^ S8[z[0xC]]]
        x_from_z()
        k += [S5[x[0x3]] ^ S6[x[0x2]] ^ S7[x[0xC]] ^ S8[x[0xD]] ^ S5[x[0x8]],
              S5[x[0x1]] ^ S6[x[0x0]] ^ S7[x[0xE]] ^ S8[x[0xF]] ^ S6[x[0xD]],
              S5[x[0x7]] ^ S6[x[0x6]] ^ S7[x[0x8]] ^ S8[x[0x9]] ^ S7[x[0x3]],
              S5[x[0x5]] ^ S6[x[0x4]] ^ S7[x[0xA]] ^ S8[x[0xB]] ^ S8[x[0x7]]]
        z_from_x()
        k += [S5[z[0x3]] ^ S6[z[0x2]] ^ S7[z[0xC]] ^ S8[z[0xD]] ^ S5[z[0x9]],
              S5[z[0x1]] ^ S6[z[0x0]] ^ S7[z[0xE]] ^ S8[z[0xF]] ^ S6[z[0xC]],
              S5[z[0x7]] ^ S6[z[0x6]] ^ S7[z[0x8]] ^ S8[z[0x9]] ^ S7[z[0x2]],
              S5[z[0x5]] ^ S6[z[0x4]] ^ S7[z[0xA]] ^ S8[z[0xB]] ^ S8[z[0x6]]]
        x_from_z()
        k += [S5[x[0x8]] ^ S6[x[0x9]] ^ S7[x[0x7]] ^ S8[x[0x6]] ^ S5[x[0x3]],
              S5[x[0xA]] ^ S6[x[0xB]] ^ S7[x[0x5]] ^ S8[x[0x4]] ^ S6[x[0x7]],
              S5[x[0xC]] ^ S6[x[0xD]] ^ S7[x[0x3]] ^ S8[x[0x2]] ^ S7[x[0x8]],
              S5[x[0xE]] ^ S6[x[0xF]] ^ S7[x[0x1]] ^ S8[x[0x0]] ^ S8[x[0xD]]]
    return k[:16], [v & 31 for v in k[16:]]


_KINDS = [1, 2, 3] * 5 + [1]


def encrypt_block_rfc(key, block):
    """One 8-byte block, key and block in RFC byte order."""
    km, kr = _schedule(key)
    l = int.from_bytes(block[:4], "big")
    r = int.from_bytes(block[4:], "big")
    for i in range(16):
        l, r = r, l ^ _f(_KINDS[i], r, km[i], kr[i])
    return r.to_bytes(4, "big") + l.to_bytes(4, "big")


def _swap_words(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def encrypt_blocks(key, data):
    """Every whole 8-byte block of data enciphered under the wire convention; the tail
    shorter than 8 bytes is left as it is."""
    rfc_key = _swap_words(key)
    out = bytearray(data)
    for at in range(0, len(data) - len(data) % 8, 8):
        out[at:at + 8] = _swap_words(encrypt_block_rfc(rfc_key, _swap_words(bytes(data[at:at + 8]))))
    return bytes(out)


def _check(path):
    rfc = encrypt_block_rfc(bytes.fromhex("0123456712345678234567893456789A"), bytes.fromhex("0123456789ABCDEF"))
    if rfc != bytes.fromhex("238B4FE5847E44B2"):
        print("RFC 2144 B.1 128-bit vector fails: %s" % rfc.hex())
        return 1
    count = 0
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            key, plain, cipher = (bytes.fromhex(v) for v in line.split())
            got = encrypt_block_rfc(key, plain)
            if got != cipher:
                print("mismatch for key %s: %s, expected %s" % (key.hex(), got.hex(), cipher.hex()))
                return 1
            count += 1
    if count == 0:
        print("no vectors in %s" % path)
        return 1
    print("%d vectors agree" % count)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(_check(sys.argv[2]))
    print(__doc__)
    sys.exit(2)
