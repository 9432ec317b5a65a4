#!/usr/bin/env python3
"""A stand-in for kelvo-ui that plays one part, for the link's tests.

    scripted_peer.py MODE --socket=N

Modes:
  start-dialog  greets; answers every open with a window id; a frmStart it
                is shown gets Start pressed with the texts in $PEER_FILE and
                "memo"; message boxes are answered OK; pings are answered.
  start-twice   the same, but Start is pressed twice and then Cancel, all
                before the resident has answered anything.
  garbage       sends three bytes, then waits.
  old-version   says hello with version 99, then waits.
  silent        says nothing at all and waits.
  mistyped      greets, then sends a message only the resident sends (Ping).
"""
import os
import socket
import struct
import sys
import time

HELLO, PONG, FORM_MADE, ANSWER, FORM_START, FORM_CLOSE = 1, 2, 3, 4, 10, 12
PING, OPEN_FORM, MESSAGE_BOX, LEAVE = 32, 33, 36, 45
FRM_START = 4
SHAPES = {32: (0, 0), 33: (7, 2), 34: (1, 0), 35: (1, 0), 36: (1, 2), 37: (0, 2), 38: (0, 0), 39: (5, 0),
          40: (0, 0), 41: (2, 1), 42: (0, 0), 43: (1, 0), 44: (1, 0), 45: (0, 0), 46: (0, 0)}


def frame(kind, serial=0, numbers=(), texts=()):
    out = struct.pack("<HI", kind, serial)
    out += b"".join(struct.pack("<i", n) for n in numbers)
    for t in texts:
        b = t.encode()
        out += struct.pack("<I", len(b)) + b
    return out


def decode(data):
    kind, serial = struct.unpack_from("<HI", data)
    at = 6
    nums, texts = SHAPES[kind]
    numbers = list(struct.unpack_from("<%di" % nums, data, at))
    at += 4 * nums
    out = []
    for _ in range(texts):
        (n,) = struct.unpack_from("<I", data, at)
        out.append(data[at + 4:at + 4 + n].decode())
        at += 4 + n
    return kind, serial, numbers, out


def main():
    mode = sys.argv[1]
    fd = int(next(a for a in sys.argv if a.startswith("--socket=")).split("=")[1])
    s = socket.socket(fileno=fd)
    if mode == "garbage":
        s.send(b"\x01\x00\x00")
    elif mode == "old-version":
        s.send(frame(HELLO, 0, [99]))
    elif mode == "mistyped":
        s.send(frame(HELLO, 0, [1]))
        s.send(frame(PING, 5))
    if mode not in ("start-dialog", "start-twice"):
        time.sleep(60)
        return
    s.send(frame(HELLO, 0, [1]))
    while True:
        data = s.recv(70000)
        if not data:
            return
        kind, serial, numbers, texts = decode(data)
        if kind == PING:
            s.send(frame(PONG, serial))
        elif kind == OPEN_FORM:
            s.send(frame(FORM_MADE, serial, [numbers[0], 0x4000 + numbers[0]]))
            if numbers[0] == FRM_START:
                for _ in range(2 if mode == "start-twice" else 1):
                    s.send(frame(FORM_START, 0, [], [os.environ["PEER_FILE"], "memo"]))
                if mode == "start-twice":
                    s.send(frame(FORM_CLOSE, 0, [FRM_START]))
        elif kind == MESSAGE_BOX:
            s.send(frame(ANSWER, serial, [1]))
        elif kind == LEAVE:
            return


main()
