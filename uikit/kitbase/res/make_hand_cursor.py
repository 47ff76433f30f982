#!/usr/bin/env python3
# Writes hand.cur: the kit's 32 x 32 monochrome pointing hand, hot spot at
# the top-left corner (the tip of the finger). Run it again after editing the
# drawing below ('#' black, '.' white, ' ' transparent).
import struct
import sys

DRAWING = """
###
#..#
#..#
#..#
#..#
#..###
#..#..###
#..#..#..##
#..#..#..#.#
#..#..#..#..#
#...........#
#...........#
#...........#
 #..........#
 #.........#
  #........#
  #.......#
   #......#
   #......#
   ########
"""

def main(path):
    rows = DRAWING.strip("\n").split("\n")
    rows += [""] * (32 - len(rows))
    xor = bytearray()
    andm = bytearray()
    # Bottom row first, as in a DIB.
    for row in reversed(rows):
        row = row.ljust(32)
        xbits = abits = 0
        for ch in row:
            xbits = (xbits << 1) | (ch == ".")
            abits = (abits << 1) | (ch == " ")
        xor += struct.pack(">I", xbits)
        andm += struct.pack(">I", abits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(andm), 0, 0, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + xor + andm
    icondir = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, 0, 0, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "hand.cur")
