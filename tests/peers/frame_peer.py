#!/usr/bin/env python3
"""Reference peer of the socket connection's frame format, for tests on loopback only.

Written from the frame format in docs/formats/socket_frame.md, independently of the C++
codec. Standard library only.

  frame_peer.py serve --key HEX --script FILE --record FILE [--refuse]
      Listens on 127.0.0.1, port 0, and prints "PORT <n>" on its standard output. Every
      request frame is decoded, checked and recorded as one line in the record file
      (before any answer goes out), then answered by the next action of the script. With
      --refuse the port is bound but never listened on, so connecting is refused. The peer
      ends when its standard input closes.
  frame_peer.py selftest [--vectors FILE]
      Checks the cipher against RFC 2144 and the committed OpenSSL vectors, and the chunk
      rule; exits 0 when everything holds.
  frame_peer.py golden --key HEX --out FOLDER
      Writes the golden request frames (one hex file per message) that the C++ codec test
      compares with its own frames.

Script (JSON): {"actions": [action, ...]}, one action per request frame in arrival order
over all connections; when they run out the connection is closed. An action:
  {"reply": {"status": 0, "word0": 0, "fields": [field, ...], "count": n, "total": n,
             "raw_body_hex": "..", "plain": false, "body_length": n},
   "send_bytes": n, "delay_ms": n, "trickle_ms": n, "trickle_after": n, "twice": true,
   "then": "keep" | "close" | "reset", "then_delay_ms": n}
  {"echo": true}           status 0 with the request text as reply data (UTF-16LE with its
                           NUL) and the content type "text/plain"; the other keys of a reply
                           action apply to it
  {"stall": seconds}       read the request and answer nothing for that long, then close
  {"then": "close" | "reset"} with no reply: close or reset at once
{"default": action} in the script answers every frame after the listed actions.
Record lines: an event word, then key=value pairs separated by one blank:
  accept conn=N | close conn=N | reset conn=N | eof conn=N got=N | error conn=N
  frame conn=N message=N user=N length=N checksum=N exact=0|1 issues=-|a|b
        payload=HEX frame=HEX
"exact" says the frame equals what this peer's own encoder makes of the decoded content;
"issues" lists what breaks the format (words of the header, checksum, field layout, field
order of the message), "-" when nothing does; payload is the deciphered payload.

A field: {"tag": n, "int": v} | {"tag": n, "text": ".."} | {"tag": n, "bytes_hex": ".."},
each with optional "length" and "value" overrides for malformed bodies. "body_length"
overrides the reply header's length word without sending more; "send_bytes" sends only
that many bytes of the whole reply (header and body). "trickle_ms" sends the reply one
byte at a time with that pause before each, after its first "trickle_after" bytes (0 unless
given) went at once. "twice" sends the whole reply two times in one send. "reset" closes
with SO_LINGER 0 so the client sees a connection reset.
"""

import argparse
import json
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cast128 import Cast128, Cast128Wire, swap_words  # noqa: E402

MAGIC = 0xFFFF0060
HEADER_SIZE = 32
REPLY_HEADER_SIZE = 12
PEER_MAX_PAYLOAD = 64 * 1024 * 1024

TAG_NAMES = {
    0x00020011: "transfer_number",
    0x00020021: "file_kind",
    0x00020041: "file_number",
    0x00020051: "target_number",
    0x00020061: "piece_index",
    0x000C0104: "data",
    0x000C0802: "request_text",
    0x000C0A02: "content_type",
    0x000C0C01: "tick_count",
}
INT_TAGS = {0x00020011, 0x00020021, 0x00020041, 0x00020051, 0x00020061, 0x000C0C01}
TEXT_TAGS = {0x000C0802, 0x000C0A02}

# Request fields of each message, in the order the client must write them.
MESSAGE_FIELDS = {
    1007: [0x000C0802, 0x000C0C01],
    1008: [0x000C0C01],
    1009: [0x00020011, 0x00020021, 0x000C0C01],
    1010: [0x00020011, 0x00020021, 0x00020041, 0x00020061, 0x000C0104, 0x000C0C01],
    1011: [0x00020011, 0x00020021, 0x00020041, 0x00020051, 0x000C0C01],
}


def u32(data, off):
    return struct.unpack_from("<I", data, off)[0]


def i32(data, off):
    return struct.unpack_from("<i", data, off)[0]


def checksum(data):
    """Sum of the little-endian words, then of each byte of the tail, modulo 2^32."""
    whole = len(data) - len(data) % 4
    total = sum(struct.unpack_from("<%dI" % (whole // 4), data, 0)) if whole else 0
    total += sum(data[whole:])
    return total & 0xFFFFFFFF


# --- Payload format -------------------------------------------------------------------

def encode_field(spec):
    tag = int(spec["tag"])
    if "int" in spec:
        value, data = int(spec["int"]), b""
    elif "text" in spec:
        value, data = 1, spec["text"].encode("utf-16-le") + b"\0\0"
    else:
        value, data = 1, bytes.fromhex(spec.get("bytes_hex", ""))
    value = int(spec.get("value", value))
    length = int(spec.get("length", len(data)))
    return struct.pack("<IIi", tag, length & 0xFFFFFFFF, value) + data


def encode_payload(fields, count=None, total=None):
    body = b"".join(encode_field(f) for f in fields)
    count = len(fields) if count is None else count
    total = 8 + len(body) if total is None else total
    return struct.pack("<II", count & 0xFFFFFFFF, total & 0xFFFFFFFF) + body


def decode_payload(payload):
    """The fields of a request payload, checked strictly; (fields, issues)."""
    issues = []
    fields = []
    if len(payload) < 8:
        return fields, ["payload shorter than 8 bytes"]
    count, total = u32(payload, 0), u32(payload, 4)
    if total != len(payload):
        issues.append("total %d but %d bytes" % (total, len(payload)))
    off = 8
    for index in range(count):
        if off + 12 > len(payload):
            issues.append("field %d: header cut" % index)
            break
        tag, length, value = u32(payload, off), u32(payload, off + 4), i32(payload, off + 8)
        data = payload[off + 12:off + 12 + length]
        if len(data) != length:
            issues.append("field %d: data cut" % index)
            break
        field = {"tag": tag, "name": TAG_NAMES.get(tag, "unknown"), "length": length, "value": value}
        if tag in INT_TAGS:
            if length != 0:
                issues.append("field %d: integer with data" % index)
        elif tag in TEXT_TAGS:
            if value != 1 or length < 2 or length % 2 or data[-2:] != b"\0\0":
                issues.append("field %d: malformed text" % index)
            field["text"] = data[:-2].decode("utf-16-le", "replace")
        else:
            if value != 1:
                issues.append("field %d: byte field value %d" % (index, value))
            field["data_hex"] = data.hex()
        fields.append(field)
        off += 12 + length
    if off != len(payload):
        issues.append("%d bytes after the fields" % (len(payload) - off))
    return fields, issues


# --- Frames ---------------------------------------------------------------------------

def encode_request_frame(cipher, message, user, payload):
    header = struct.pack("<IIIIiIII", MAGIC, 1, 0, message, user, len(payload),
                         checksum(payload) if payload else 0, 0)
    return cipher.encrypt_blocks(header) + cipher.encrypt_chunks64(payload)


def encode_reply(cipher, spec):
    if "raw_body_hex" in spec:
        body = bytes.fromhex(spec["raw_body_hex"])
    elif "fields" in spec:
        body = encode_payload(spec["fields"], spec.get("count"), spec.get("total"))
    else:
        body = b""
    if not spec.get("plain", False):
        body = cipher.encrypt_chunks64(body)
    length = int(spec.get("body_length", len(body)))
    header = struct.pack("<IiI", int(spec.get("word0", 0)) & 0xFFFFFFFF, int(spec.get("status", 0)),
                         length & 0xFFFFFFFF)
    return header + body


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        piece = conn.recv(min(65536, n - len(data)))
        if not piece:
            break
        data += piece
    return data


# --- Server ---------------------------------------------------------------------------

class Peer:
    def __init__(self, key, script, record_path):
        self.cipher = Cast128Wire(key)
        self.actions = list(script.get("actions", []))
        self.default = script.get("default")
        self.lock = threading.Lock()
        self.record_file = open(record_path, "a", encoding="utf-8")
        self.next_conn = 0
        self.stop = threading.Event()

    def record(self, entry):
        entry = dict(entry)
        parts = [entry.pop("event")]
        for key, value in entry.items():
            if isinstance(value, bool):
                value = int(value)
            elif isinstance(value, list):
                value = "|".join(v.replace(" ", "_") for v in value) or "-"
            elif isinstance(value, str):
                value = value.replace(" ", "_")
            parts.append("%s=%s" % (key, value))
        with self.lock:
            self.record_file.write(" ".join(parts) + "\n")
            self.record_file.flush()

    def take_action(self):
        with self.lock:
            return self.actions.pop(0) if self.actions else self.default

    def read_frame(self, conn, conn_id):
        raw_header = recv_exact(conn, HEADER_SIZE)
        if len(raw_header) < HEADER_SIZE:
            self.record({"event": "eof", "conn": conn_id, "got": len(raw_header)})
            return None
        header = self.cipher.decrypt_blocks(raw_header)
        magic, version, reserved, message, user, length, check, reserved2 = struct.unpack("<IIIIiIII", header)
        entry = {"event": "frame", "conn": conn_id, "message": message, "user": user,
                 "length": length, "checksum": check}
        issues = []
        if magic != MAGIC or version != 1 or reserved or reserved2:
            issues.append("bad header words")
        if length > PEER_MAX_PAYLOAD:
            entry["issues"] = issues + ["payload too long"]
            self.record(entry)
            return None
        raw_payload = recv_exact(conn, length)
        if len(raw_payload) < length:
            entry["issues"] = issues + ["payload cut at %d" % len(raw_payload)]
            self.record(entry)
            return None
        payload = self.cipher.decrypt_chunks64(raw_payload)
        if check != (checksum(payload) if payload else 0):
            issues.append("checksum")
        fields, field_issues = decode_payload(payload) if length else ([], [])
        issues += field_issues
        expected = MESSAGE_FIELDS.get(message)
        if length and expected is not None and [f["tag"] for f in fields] != expected:
            issues.append("fields out of order or missing")
        frame = raw_header + raw_payload
        entry.update({
            "exact": frame == encode_request_frame(self.cipher, message, user, payload),
            "issues": issues,
            "payload": payload.hex(),
            "frame": frame.hex(),
        })
        self.record(entry)
        entry["fields"] = fields
        return entry

    def close(self, conn, conn_id, how):
        if how == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
        self.record({"event": how, "conn": conn_id})

    def send_reply(self, conn, reply, action):
        if "trickle_ms" not in action:
            conn.sendall(reply)
            return
        at_once = int(action.get("trickle_after", 0))
        conn.sendall(reply[:at_once])
        for i in range(at_once, len(reply)):
            if self.stop.wait(action["trickle_ms"] / 1000.0):
                return
            conn.sendall(reply[i:i + 1])

    def serve_connection(self, conn, conn_id):
        self.record({"event": "accept", "conn": conn_id})
        try:
            while not self.stop.is_set():
                frame = self.read_frame(conn, conn_id)
                if frame is None:
                    self.close(conn, conn_id, "close")
                    return
                action = self.take_action()
                if action is not None and action.get("echo"):
                    text = next((f for f in frame["fields"] if f["tag"] == 0x000C0802), {}).get("text", "")
                    action = {**action, "reply": {"status": 0, "fields": [
                        {"tag": 0x000C0104, "bytes_hex": (text.encode("utf-16-le") + b"\0\0").hex()},
                        {"tag": 0x000C0A02, "text": "text/plain"}]}}
                if action is None:
                    self.close(conn, conn_id, "close")
                    return
                if "stall" in action:
                    self.stop.wait(float(action["stall"]))
                    self.close(conn, conn_id, "close")
                    return
                if "reply" in action:
                    if action.get("delay_ms"):
                        time.sleep(action["delay_ms"] / 1000.0)
                    reply = encode_reply(self.cipher, action["reply"])
                    if "send_bytes" in action:
                        reply = reply[:int(action["send_bytes"])]
                    if action.get("twice"):
                        reply += reply
                    self.send_reply(conn, reply, action)
                then = action.get("then", "keep" if "reply" in action else "close")
                if action.get("then_delay_ms"):
                    time.sleep(action["then_delay_ms"] / 1000.0)
                if then in ("close", "reset"):
                    self.close(conn, conn_id, then)
                    return
        except OSError as error:
            self.record({"event": "error", "conn": conn_id, "error": str(error)})
            conn.close()

    def accept_loop(self, listener):
        while not self.stop.is_set():
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                conn_id = self.next_conn
                self.next_conn += 1
            threading.Thread(target=self.serve_connection, args=(conn, conn_id), daemon=True).start()


def serve(args):
    key = bytes.fromhex(args.key)
    with open(args.script, encoding="utf-8") as f:
        script = json.load(f)
    peer = Peer(key, script, args.record)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    if not args.refuse:
        listener.listen(16)
        threading.Thread(target=peer.accept_loop, args=(listener,), daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    sys.stdin.read()  # until the test closes the pipe
    peer.stop.set()
    with peer.lock:  # no thread writes a record after this
        peer.record_file.flush()
        os._exit(0)


# --- Self-test and golden frames ------------------------------------------------------

def selftest(args):
    failures = []
    # RFC 2144 Appendix B.1, 128-bit key.
    rfc = Cast128(bytes.fromhex("0123456712345678234567893456789A"))
    if rfc.encrypt(bytes.fromhex("0123456789ABCDEF")) != bytes.fromhex("238B4FE5847E44B2"):
        failures.append("RFC 2144 B.1 encryption")
    if rfc.decrypt(bytes.fromhex("238B4FE5847E44B2")) != bytes.fromhex("0123456789ABCDEF"):
        failures.append("RFC 2144 B.1 decryption")
    # The wire convention: the same vector with every word's bytes reversed.
    wire = Cast128Wire(swap_words(bytes.fromhex("0123456712345678234567893456789A")))
    if wire.encrypt(swap_words(bytes.fromhex("0123456789ABCDEF"))) != swap_words(bytes.fromhex("238B4FE5847E44B2")):
        failures.append("wire byte order")
    checked = 0
    if args.vectors:
        with open(args.vectors, encoding="ascii") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                key, plain, cipher = (bytes.fromhex(p) for p in line.split())
                if Cast128(key).encrypt(plain) != cipher:
                    failures.append("vector %s" % line)
                checked += 1
    # The chunk rule: 63 bytes unchanged; 64 only 0..7; 130 only 0..7 and 64..71.
    c = Cast128Wire(bytes(range(16)))
    for n, changed in ((63, set()), (64, set(range(8))), (130, set(range(8)) | set(range(64, 72)))):
        data = bytes((i * 7 + 1) & 0xFF for i in range(n))
        out = c.encrypt_chunks64(data)
        diff = {i for i in range(n) if out[i] != data[i]}
        if not diff <= changed or (changed and not diff) or c.decrypt_chunks64(out) != data:
            failures.append("chunk rule for %d bytes" % n)
    if checksum(bytes.fromhex("0100000002000000FF")) != 0x102:
        failures.append("checksum vector")
    for failure in failures:
        print("FAIL", failure)
    print("selftest: %d OpenSSL vectors, %d failures" % (checked, len(failures)))
    return 1 if failures else 0


# Fixed request frames (tick count 0x01020304, user id 7) for the C++ codec's golden test.
GOLDEN = {
    "1007": (1007, [{"tag": 0x000C0802, "text": "request~ZPM_PING@"}, {"tag": 0x000C0C01, "int": 0x01020304}]),
    "1008": (1008, [{"tag": 0x000C0C01, "int": 0x01020304}]),
    "1009": (1009, [{"tag": 0x00020011, "int": 3}, {"tag": 0x00020021, "int": 2},
                    {"tag": 0x000C0C01, "int": 0x01020304}]),
    "1010": (1010, [{"tag": 0x00020011, "int": 3}, {"tag": 0x00020021, "int": 2}, {"tag": 0x00020041, "int": 9},
                    {"tag": 0x00020061, "int": 1},
                    {"tag": 0x000C0104, "bytes_hex": "".join("%02x" % i for i in range(70))},
                    {"tag": 0x000C0C01, "int": 0x01020304}]),
    "1011": (1011, [{"tag": 0x00020011, "int": 3}, {"tag": 0x00020021, "int": 2}, {"tag": 0x00020041, "int": 9},
                    {"tag": 0x00020051, "int": -1}, {"tag": 0x000C0C01, "int": 0x01020304}]),
    "header_only": (1008, None),
}


def golden(args):
    cipher = Cast128Wire(bytes.fromhex(args.key))
    os.makedirs(args.out, exist_ok=True)
    for name, (message, fields) in GOLDEN.items():
        payload = encode_payload(fields) if fields is not None else b""
        frame = encode_request_frame(cipher, message, 7, payload)
        with open(os.path.join(args.out, "frame_%s.hex" % name), "w", encoding="ascii") as f:
            for i in range(0, len(frame), 32):
                f.write(frame[i:i + 32].hex() + "\n")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("serve")
    p.add_argument("--key", required=True)
    p.add_argument("--script", required=True)
    p.add_argument("--record", required=True)
    p.add_argument("--refuse", action="store_true")
    p = sub.add_parser("selftest")
    p.add_argument("--vectors")
    p = sub.add_parser("golden")
    p.add_argument("--key", required=True)
    p.add_argument("--out", required=True)
    args = parser.parse_args()
    if args.command == "serve":
        serve(args)
        return 0
    return selftest(args) if args.command == "selftest" else golden(args)


if __name__ == "__main__":
    sys.exit(main())
