#!/usr/bin/env python3
# Writes the file list's three glyph bitmaps (16 x 16, 24 bits): a program,
# a closed folder and a file of unknown kind. Run it again after editing the
# drawings below; each character is a colour of PALETTE, '.' the background
# that the list draws transparent (its bottom-left pixel).
import struct
import sys

PALETTE = {
    ".": (128, 128, 0),   # olive: the transparent key
    "k": (0, 0, 0),
    "w": (255, 255, 255),
    "g": (192, 192, 192),
    "d": (128, 128, 128),
    "b": (0, 0, 128),
    "y": (255, 255, 0),
    "o": (128, 128, 0),
}

GLYPHS = {
    "executable.bmp": """
................
................
.kkkkkkkkkkkkkk.
.kbbbbbbbbbbbbk.
.kbbbbbbbbbbbbk.
.kkkkkkkkkkkkkk.
.kwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
.kwwwwwwwwwwwwk.
.kkkkkkkkkkkkkk.
................
................
""",
    "closedfolder.bmp": """
................
................
................
..kkkkk.........
.kygygyk........
.kkkkkkkkkkkkk..
.kygygygygygyk..
.kgygygygygygk..
.kygygygygygyk..
.kgygygygygygk..
.kygygygygygyk..
.kgygygygygygk..
.kkkkkkkkkkkkk..
................
................
................
""",
    "unknownfile.bmp": """
................
...kkkkkkkk.....
...kwwwwwwkk....
...kwwwwwwkwk...
...kwwwwwwkkkk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kkkkkkkkkkk..
................
""",
}


def write_bmp(path, drawing):
    rows = drawing.strip("\n").split("\n")
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), path
    stride = 16 * 3
    bits = bytearray()
    for row in reversed(rows):  # bottom row first
        for ch in row:
            r, g, b = PALETTE[ch]
            bits += bytes((b, g, r))
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    assert stride % 4 == 0
    with open(path, "wb") as f:
        f.write(header + info + bits)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, drawing in GLYPHS.items():
        write_bmp(f"{folder}/{name}", drawing)
