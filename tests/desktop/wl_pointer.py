#!/usr/bin/env python3
"""A pointer for a headless wlroots compositor, which has none of its own:
a client of the zwlr_virtual_pointer_v1 protocol on the Wayland wire.

    wl_pointer.py WIDTH HEIGHT move X Y | click X Y [BUTTON] | rest X Y

BUTTON is a Linux input code (272 left). WAYLAND_DISPLAY and XDG_RUNTIME_DIR
name the compositor.
"""

import os
import socket
import struct
import sys
import time


class Wire:
    def __init__(self):
        path = os.environ["WAYLAND_DISPLAY"]
        if not path.startswith("/"):
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * ((4 - len(data) % 4) % 4)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                body = self.buffer[8:size]
                self.buffer = self.buffer[size:]
                yield obj, word & 0xFFFF, body
            chunk = self.sock.recv(65536)
            if not chunk:
                return
            self.buffer += chunk


def main():
    width, height, action = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    x, y = int(sys.argv[4]), int(sys.argv[5])
    button = int(sys.argv[6]) if len(sys.argv) > 6 else 272
    w = Wire()
    registry = w.new_id()
    w.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    done = w.new_id()
    w.send(1, 0, struct.pack("<I", done))  # wl_display.sync
    globals_ = {}
    for obj, opcode, body in w.events():
        if obj == registry and opcode == 0:
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            globals_[interface] = (name, struct.unpack_from("<I", body, 8 + ((length + 3) // 4) * 4)[0])
        elif obj == done:
            break
    if "zwlr_virtual_pointer_manager_v1" not in globals_ or "wl_seat" not in globals_:
        sys.exit("the compositor offers no virtual pointer")

    def bind(interface, version):
        new = w.new_id()
        w.send(registry, 0, struct.pack("<I", globals_[interface][0]) + w.string(interface) +
               struct.pack("<II", version, new))
        return new
    seat = bind("wl_seat", 1)
    manager = bind("zwlr_virtual_pointer_manager_v1", 1)
    pointer = w.new_id()
    w.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    stamp = int(time.monotonic() * 1000) & 0xFFFFFFFF
    w.send(pointer, 1, struct.pack("<IIIII", stamp, x, y, width, height))  # motion_absolute
    w.send(pointer, 4)  # frame
    if action == "click":
        time.sleep(0.05)
        w.send(pointer, 2, struct.pack("<III", stamp + 60, button, 1))
        w.send(pointer, 4)
        time.sleep(0.05)
        w.send(pointer, 2, struct.pack("<III", stamp + 120, button, 0))
        w.send(pointer, 4)
    sync = w.new_id()
    w.send(1, 0, struct.pack("<I", sync))
    for obj, opcode, body in w.events():
        if obj == sync:
            break
    if action == "rest":
        time.sleep(3)
    w.sock.close()


if __name__ == "__main__":
    main()
