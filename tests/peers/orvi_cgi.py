#!/usr/bin/env python3
"""Test stand-in for the library server's CGI program, served by lighttpd in the tests.

It speaks the CGI connection's side: a log-in URL answered with a plain XML message, every
other request answered with a UTF-16LE body enciphered in whole 8-byte CAST-128 blocks (the
tail left plain) under the key in ORVI_PEER_KEY (hex, made up by the test). Each request
URI, as it arrived, is appended as one line to the file named by ORVI_PEER_LOG.

A pair "case~NAME@" in the query picks a behaviour the tests need (see CASES below).
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import cast128  # noqa: E402

OUT = sys.stdout.buffer

LOGIN_SHAPE = re.compile(
    r"^request~ZPM_LOGIN@__tickcount~-?\d+@user~([A-Qa-p]*)@expr~([A-Qa-p]*)@"
    r"productName~([A-Qa-p]*)@group~-?\d+@version~-?\d+@session_id~-?\d+@$")
REQUEST_SHAPE = re.compile(r"^__USER_ID~-?\d+@__tickcount~-?\d+_-?\d+_\d+@")


def decode_letter_hex(text):
    units, i = [], 0
    while i < len(text):
        c = text[i]
        if "A" <= c <= "Z" and i + 1 < len(text):
            units.append((ord(c) - 65) * 16 + ord(text[i + 1]) - 65)
            i += 2
        elif "a" <= c <= "z" and i + 3 < len(text):
            v = 0
            for d in text[i:i + 4]:
                v = v * 16 + ord(d) - 97
            units.append(v)
            i += 4
        else:
            i += 1
    return "".join(chr(u) for u in units)


def pairs(query):
    found = {}
    for item in query.split("@"):
        key, _, value = item.partition("~")
        found.setdefault(key, value)
    return found


def header(status="200 OK", content_type="text/xml", length=None, extra=""):
    text = "Status: %s\r\nContent-Type: %s\r\n%s" % (status, content_type, extra)
    if length is not None:
        text += "Content-Length: %d\r\n" % length
    OUT.write((text + "\r\n").encode("ascii"))


def answer(body, content_type="text/xml", status="200 OK"):
    header(status, content_type, len(body))
    OUT.write(body)


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


def key():
    return bytes.fromhex(os.environ["ORVI_PEER_KEY"])


def login(match):
    user = decode_letter_hex(match.group(1))
    password = decode_letter_hex(match.group(2))
    if user == "garbled":
        answer(b"this is not xml at all", "text/plain")
    elif user == "reader" and password == "secret":
        answer(b'<?xml version="1.0"?><message type="success" id="7" user_id="tok-7" session_id="42"/>')
    else:
        answer(b'<?xml version="1.0"?><message type="error" id="-12"/>')


def pattern(n):
    return bytes(i % 251 for i in range(n))


def streamed(parts, pause=0.2):
    """Written in pieces with pauses, so that lighttpd sends the body chunked."""
    header()
    for part in parts:
        OUT.write(part)
        OUT.flush()
        time.sleep(pause)


def reply(request, case, values):
    k = key()
    if case == "thirteen":
        answer(cast128.Cast128Wire(k).encrypt_blocks(b"ABCDEFGHIJKLM"))
    elif case == "chunked":
        body = cast128.Cast128Wire(k).encrypt_blocks(utf16("chunked reply " * 300))
        streamed([body[:1000], body[1000:]])
    elif case == "short":
        header(length=200)
        OUT.write(cast128.Cast128Wire(k).encrypt_blocks(utf16("cut"))[:100])
    elif case == "oversized":
        header(length=300000000)
        OUT.write(b"x" * 16)
    elif case == "bytes":
        answer(pattern(int(values.get("size", "0"))), "application/octet-stream")
    elif case == "streambytes":
        body = pattern(int(values.get("size", "0")))
        streamed([body[:len(body) // 2], body[len(body) // 2:]])
    elif case == "missing":
        answer(b"no such thing", "text/plain", "404 Not Found")
    elif case == "redirect":
        header("302 Found", "text/plain", 0, "Location: /cgi-bin2/OrviCgi.exe?case~thirteen@\r\n")
    elif case == "stall":
        header()
        OUT.flush()
        time.sleep(4)
        OUT.write(b"late")
    elif case == "trickle":
        # 10 bytes a second for 20 s: fast enough for any low-speed rule.
        header(length=200)
        for _ in range(200):
            OUT.write(b"t")
            OUT.flush()
            time.sleep(0.1)
    elif case == "nul":
        answer(b"A\0B\xe9C", "text/plain")
    elif values.get("request") == "ZPM_CLASS_ID":
        answer(cast128.Cast128Wire(k).encrypt_blocks(utf16("31")))
    elif values.get("request") in ("ZPM_USER_INFO.SAVE", "ZPM_DATABASE_CLEAR"):
        answer(cast128.Cast128Wire(k).encrypt_blocks(utf16('<message type="success" id="0"/>')))
    else:
        answer(cast128.Cast128Wire(k).encrypt_blocks(utf16(request)))


def main():
    request = os.environ.get("REQUEST_URI", "")
    log = os.environ.get("ORVI_PEER_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write(request + "\n")
    query = request.partition("?")[2]
    match = LOGIN_SHAPE.match(query)
    if match:
        login(match)
    elif query.startswith("request~ZPM_LOGIN@"):
        answer(b'<?xml version="1.0"?><message type="error" id="-99"/>')
    elif REQUEST_SHAPE.match(query):
        values = pairs(query)
        reply(request, values.get("case", ""), values)
    else:
        answer(b"malformed request URL", "text/plain", "400 Bad Request")
    OUT.flush()


if __name__ == "__main__":
    main()
