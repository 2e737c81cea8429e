"""CAST-128 (RFC 2144: 128-bit key, 16 rounds) and the buffer modes of the frame peer.

Written from RFC 2144, words most significant byte first as the RFC states them; only the
substitution boxes are shared with the C++ cipher (the RFC vectors check them). The
library's wire convention takes every 32-bit word from memory little-endian, so keys and
blocks pass through `swap_words` on the way in and out (`Cast128Wire`).
"""

import os
import re

MASK = 0xFFFFFFFF


def _load_sboxes():
    """S1 to S8 of RFC 2144 Appendix A, from the library's one copy of the tables."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "cast128_sboxes.cpp")
    with open(path, encoding="utf-8") as f:
        words = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]{8}", f.read())]
    if len(words) != 8 * 256:
        raise ValueError("%s: %d S-box words, 2048 expected" % (path, len(words)))
    return [tuple(words[i * 256:(i + 1) * 256]) for i in range(8)]


S1, S2, S3, S4, S5, S6, S7, S8 = _load_sboxes()


def _rol(v, n):
    n &= 31
    return ((v << n) | (v >> (32 - n))) & MASK if n else v


def _word(b, i):
    return (b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]


def _put(b, i, w):
    b[i] = (w >> 24) & 0xFF
    b[i + 1] = (w >> 16) & 0xFF
    b[i + 2] = (w >> 8) & 0xFF
    b[i + 3] = w & 0xFF


def _schedule(key):
    """K1..K32 of RFC 2144 section 2.4 for a 16-byte key (x0..xF)."""
    x = list(key)
    z = [0] * 16
    k = []

    def xz():
        _put(z, 0, _word(x, 0) ^ S5[x[13]] ^ S6[x[15]] ^ S7[x[12]] ^ S8[x[14]] ^ S7[x[8]])
        _put(z, 4, _word(x, 8) ^ S5[z[0]] ^ S6[z[2]] ^ S7[z[1]] ^ S8[z[3]] ^ S8[x[10]])
        _put(z, 8, _word(x, 12) ^ S5[z[7]] ^ S6[z[6]] ^ S7[z[5]] ^ S8[z[4]] ^ S5[x[9]])
        _put(z, 12, _word(x, 4) ^ S5[z[10]] ^ S6[z[9]] ^ S7[z[11]] ^ S8[z[8]] ^ S6[x[11]])

    def zx():
        _put(x, 0, _word(z, 8) ^ S5[z[5]] ^ S6[z[7]] ^ S7[z[4]] ^ S8[z[6]] ^ S7[z[0]])
        _put(x, 4, _word(z, 0) ^ S5[x[0]] ^ S6[x[2]] ^ S7[x[1]] ^ S8[x[3]] ^ S8[z[2]])
        _put(x, 8, _word(z, 4) ^ S5[x[7]] ^ S6[x[6]] ^ S7[x[5]] ^ S8[x[4]] ^ S5[z[1]])
        _put(x, 12, _word(z, 12) ^ S5[x[10]] ^ S6[x[9]] ^ S7[x[11]] ^ S8[x[8]] ^ S6[z[3]])

    for _ in range(2):
        xz()
        k.append(S5[z[8]] ^ S6[z[9]] ^ S7[z[7]] ^ S8[z[6]] ^ S5[z[2]])
        k.append(S5[z[10]] ^ S6[z[11]] ^ S7[z[5]] ^ S8[z[4]] ^ S6[z[6]])
        k.append(S5[z[12]] ^ S6[z[13]] ^ S7[z[3]] ^ S8[z[2]] ^ S7[z[9]])
        k.append(S5[z[14]] ^ S6[z[15]] ^ S7[z[1]] ^ S8[z[0]] ^ S8[z[12]])
        zx()
        k.append(S5[x[3]] ^ S6[x[2]] ^ S7[x[12]] ^ S8[x[13]] ^ S5[x[8]])
        k.append(S5[x[1]] ^ S6[x[0]] ^ S7[x[14]] ^ S8[x[15]] ^ S6[x[13]])
        k.append(S5[x[7]] ^ S6[x[6]] ^ S7[x[8]] ^ S8[x[9]] ^ S7[x[3]])
        k.append(S5[x[5]] ^ S6[x[4]] ^ S7[x[10]] ^ S8[x[11]] ^ S8[x[7]])
        xz()
        k.append(S5[z[3]] ^ S6[z[2]] ^ S7[z[12]] ^ S8[z[13]] ^ S5[z[9]])
        k.append(S5[z[1]] ^ S6[z[0]] ^ S7[z[14]] ^ S8[z[15]] ^ S6[z[12]])
        k.append(S5[z[7]] ^ S6[z[6]] ^ S7[z[8]] ^ S8[z[9]] ^ S7[z[2]])
        k.append(S5[z[5]] ^ S6[z[4]] ^ S7[z[10]] ^ S8[z[11]] ^ S8[z[6]])
        zx()
        k.append(S5[x[8]] ^ S6[x[9]] ^ S7[x[7]] ^ S8[x[6]] ^ S5[x[3]])
        k.append(S5[x[10]] ^ S6[x[11]] ^ S7[x[5]] ^ S8[x[4]] ^ S6[x[7]])
        k.append(S5[x[12]] ^ S6[x[13]] ^ S7[x[3]] ^ S8[x[2]] ^ S7[x[8]])
        k.append(S5[x[14]] ^ S6[x[15]] ^ S7[x[1]] ^ S8[x[0]] ^ S8[x[13]])
    return k[:16], [v & 31 for v in k[16:]]


def _f(kind, d, km, kr):
    if kind == 1:
        i = _rol((km + d) & MASK, kr)
    elif kind == 2:
        i = _rol(km ^ d, kr)
    else:
        i = _rol((km - d) & MASK, kr)
    a, b, c, e = (i >> 24) & 0xFF, (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF
    if kind == 1:
        return ((((S1[a] ^ S2[b]) - S3[c]) & MASK) + S4[e]) & MASK
    if kind == 2:
        return ((((S1[a] - S2[b]) & MASK) + S3[c]) & MASK) ^ S4[e]
    return ((((S1[a] + S2[b]) & MASK) ^ S3[c]) - S4[e]) & MASK


_KINDS = [1, 2, 3] * 5 + [1]


class Cast128:
    """One keyed CAST-128 cipher in the RFC's byte order."""

    def __init__(self, key):
        if len(key) != 16:
            raise ValueError("CAST-128 key must be 16 bytes")
        self.km, self.kr = _schedule(key)

    def _run(self, block, order):
        left, right = _word(block, 0), _word(block, 4)
        for r in order:
            left, right = right, left ^ _f(_KINDS[r], right, self.km[r], self.kr[r])
        out = [0] * 8
        _put(out, 0, right)
        _put(out, 4, left)
        return bytes(out)

    def encrypt(self, block):
        return self._run(block, range(16))

    def decrypt(self, block):
        return self._run(block, range(15, -1, -1))


def swap_words(data):
    """Bytes reversed within every whole group of four; a tail is kept."""
    data = bytes(data)
    out = bytearray()
    whole = len(data) - len(data) % 4
    for i in range(0, whole, 4):
        out += data[i:i + 4][::-1]
    return bytes(out + data[whole:])


class Cast128Wire:
    """CAST-128 with every key and block word taken little-endian, as the library server does."""

    def __init__(self, key):
        self.cipher = Cast128(swap_words(key))

    def encrypt(self, block):
        return swap_words(self.cipher.encrypt(swap_words(block)))

    def decrypt(self, block):
        return swap_words(self.cipher.decrypt(swap_words(block)))

    def _stride(self, data, stride, forward):
        buf = bytearray(data)
        for off in range(0, len(buf) - stride + 1, stride):
            block = bytes(buf[off:off + 8])
            buf[off:off + 8] = self.encrypt(block) if forward else self.decrypt(block)
        return bytes(buf)

    def encrypt_blocks(self, data):
        """Every whole 8-byte block enciphered; the tail stays."""
        return self._stride(data, 8, True)

    def decrypt_blocks(self, data):
        return self._stride(data, 8, False)

    def encrypt_chunks64(self, data):
        """The first 8 bytes of every whole 64-byte chunk enciphered; everything else stays."""
        return self._stride(data, 64, True)

    def decrypt_chunks64(self, data):
        return self._stride(data, 64, False)
