#!/usr/bin/env python3
"""Prints old stored password forms under a made-up session key and pad text.

The stored form enciphers the password's ANSI (CP936) bytes with CAST-128, taking every
32-bit word in little-endian order, which is RFC 2144 CAST5 applied to bytes reversed
within each group of four. This script computes it independently of the project's code. Each output line is the
password's UTF-8 bytes in hex (empty for the empty password), a TAB and its stored form.

    tools/make_password_vectors.py > service/server/testdata/password_vectors.txt
"""
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

KEY = bytes.fromhex("0f1e2d3c4b5a69788796a5b4c3d2e1f0")  # made up for the tests
PAD = "Pad.Txt!"  # made up for the tests

PASSWORDS = [
    "",
    "abc",
    "abcPad.Txt!",
    "12345678",
    "0123456789abcdefghijklmnopqrstuvWXYZ",
    "0123456789abcdefghijklmnopqrstuv",
    "\u4e2d\u6587\u5bc6\u78bc",
    "\u4e2d\u6587\u5bc6\u78bc\u4e2d\u6587\u5bc6\u78bc\u4e2d\u6587\u5bc6\u78bc\u4e2d\u6587\u5bc6\u78bc",
    "\u4e2d" * 24,  # 48 bytes, beyond the old 40-byte room: converted whole
]


def swap4(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def stored_form(password):
    text = password[:32]
    if len(text) < 8:
        text += PAD
    plain = text.encode("cp936")
    plain += b"\0" * (-len(plain) % 8)
    encryptor = Cipher(algorithms.CAST5(swap4(KEY)), modes.ECB()).encryptor()
    cipher = swap4(encryptor.update(swap4(plain)) + encryptor.finalize())
    return "".join(chr(ord("a") + (b >> 4)) + chr(ord("a") + (b & 15)) for b in cipher)


print("# password as UTF-8 hex, TAB, stored form; key %s, pad text %s, code page 936" % (KEY.hex(), PAD))
for password in PASSWORDS:
    print("%s\t%s" % (password.encode("utf-8").hex(), stored_form(password)))
