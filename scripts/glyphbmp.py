# Writes 16 x 16 glyph bitmaps (24 bits, bottom row first) from drawings in
# text: each character of a drawing is a colour of its palette. The scripts
# that make the programs' glyph resources import it.
import struct
import sys


def write_bmp(path, drawing, palette):
    rows = drawing.strip("\n").split("\n")
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), path
    bits = bytearray()
    for row in reversed(rows):
        for ch in row:
            r, g, b = palette[ch]
            bits += bytes((b, g, r))
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + bits)


def write_all(glyphs, palette):
    """Writes every glyph into the folder named on the command line (default: here)."""
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, drawing in glyphs.items():
        write_bmp(f"{folder}/{name}", drawing, palette)
