#!/usr/bin/env python3
"""Draws KAVU's icons as small PNG files (run from this folder; the PNGs are kept
in the repository, so the build does not need this script).

tree_images.png  five 16x16 tree images on magenta (transparent): wavesample,
                 instrument, folder, bank item, unused
kavu32.png, kavu16.png  the program icon; kavudoc32.png  the document icon
"""
import math
import struct
import zlib

MAGENTA = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, width, height, fill):
        self.w, self.h = width, height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def wave(self, x0, x1, mid, amp, periods, c, thick=1):
        prev = None
        for x in range(x0, x1 + 1):
            y = round(mid - amp * math.sin(2 * math.pi * periods * (x - x0) / (x1 - x0)))
            if prev is not None:
                for t in range(thick):
                    self.line(x - 1, prev + t, x, y + t, c)
            prev = y

    def png(self, path):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                    chunk(b"IEND", b""))


BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
DARK = (64, 64, 64, 255)
BLUE = (0, 64, 192, 255)
LIGHTBLUE = (200, 220, 255, 255)
YELLOW = (255, 210, 80, 255)
BROWN = (160, 110, 20, 255)
GREEN = (0, 128, 64, 255)


def tree_images():
    c = Canvas(80, 16, MAGENTA)
    # 0 wavesample: a wave in a small panel
    c.rect(0, 2, 15, 13, LIGHTBLUE)
    c.frame(0, 2, 15, 13, BLUE)
    c.wave(1, 14, 7, 4, 1.5, BLUE)
    # 1 instrument: three octave keys
    ox = 16
    c.rect(ox + 0, 2, ox + 15, 13, WHITE)
    c.frame(ox + 0, 2, ox + 15, 13, BLACK)
    for x in (ox + 3, ox + 6, ox + 9, ox + 12):
        c.line(x, 2, x, 13, BLACK)
    for x in (ox + 2, ox + 5, ox + 11):
        c.rect(x, 2, x + 1, 8, BLACK)
    # 2 folder
    ox = 32
    c.rect(ox + 1, 3, ox + 6, 4, BROWN)
    c.rect(ox + 0, 5, ox + 15, 13, YELLOW)
    c.frame(ox + 0, 5, ox + 15, 13, BROWN)
    c.line(ox + 1, 3, ox + 6, 3, BROWN)
    # 3 bank item: a cartridge with a label and a wave
    ox = 48
    c.rect(ox + 1, 1, ox + 14, 14, DARK)
    c.rect(ox + 3, 3, ox + 12, 9, WHITE)
    c.wave(ox + 3, ox + 12, 6, 2, 1, GREEN)
    c.rect(ox + 5, 11, ox + 10, 14, GREY)
    # 4 unused: left magenta
    c.png("tree_images.png")


def program_icon(size, path):
    c = Canvas(size, size, CLEAR)
    s = size / 32
    r = lambda v: round(v * s)
    c.rect(r(1), r(1), size - 1 - r(1), size - 1 - r(1), BLUE)
    c.frame(r(1), r(1), size - 1 - r(1), size - 1 - r(1), (0, 32, 96, 255))
    # keyboard at the bottom
    c.rect(r(4), r(20), size - 1 - r(4), size - 1 - r(4), WHITE)
    for k in range(1, 6):
        x = r(4) + k * (size - 2 * r(4)) // 6
        c.line(x, r(20), x, size - 1 - r(4), BLACK)
    for k in (1, 2, 4):
        x = r(4) + k * (size - 2 * r(4)) // 6
        c.rect(x - max(1, r(1)), r(20), x + max(0, r(1) - 1), r(24), BLACK)
    c.wave(r(4), size - 1 - r(4), r(11), r(6), 1.5, WHITE, thick=max(1, r(2)))
    c.png(path)


def document_icon(path):
    c = Canvas(32, 32, CLEAR)
    c.rect(5, 1, 26, 30, WHITE)
    c.frame(5, 1, 26, 30, DARK)
    c.rect(21, 1, 26, 6, (220, 220, 220, 255))
    c.line(21, 1, 21, 6, DARK)
    c.line(21, 6, 26, 6, DARK)
    c.wave(8, 23, 17, 7, 2, BLUE, thick=2)
    c.png(path)


if __name__ == "__main__":
    tree_images()
    program_icon(32, "kavu32.png")
    program_icon(16, "kavu16.png")
    document_icon("kavudoc32.png")
