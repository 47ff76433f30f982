#!/usr/bin/env python3
# Writes the file list's three glyph bitmaps (16 x 16, 24 bits): a program,
# a closed folder and a file of unknown kind. Run it again after editing the
# drawings below; each character is a colour of PALETTE, '.' the background
# that the list draws transparent (its bottom-left pixel).
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../scripts"))
from glyphbmp import write_all  # noqa: E402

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


if __name__ == "__main__":
    write_all(GLYPHS, PALETTE)
