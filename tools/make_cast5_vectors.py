#!/usr/bin/env python3
"""Writes random CAST-128 test vectors enciphered by OpenSSL's CAST5-ECB.

Each output line is "key plaintext ciphertext" in hex, in RFC 2144 byte order
(most significant byte of each word first). The keys are random test keys.
Needs the openssl command with its legacy provider.

    tools/make_cast5_vectors.py 1000 > common/testdata/cast5_openssl_vectors.txt
"""
import os
import subprocess
import sys


def encipher(key: bytes, block: bytes) -> bytes:
    out = subprocess.run(
        ["openssl", "enc", "-cast5-ecb", "-nopad", "-K", key.hex(),
         "-provider", "legacy", "-provider", "default"],
        input=block, capture_output=True, check=True).stdout
    if len(out) != 8:
        raise SystemExit("openssl gave %d bytes" % len(out))
    return out


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    print("# key plaintext ciphertext (RFC 2144 byte order), from openssl enc -cast5-ecb")
    for _ in range(count):
        key, block = os.urandom(16), os.urandom(8)
        print(key.hex(), block.hex(), encipher(key, block).hex())


if __name__ == "__main__":
    main()
