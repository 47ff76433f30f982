#!/usr/bin/python3
# Writes the GIF fixtures of the GIF graphic's tests into the folder given:
# files that Pillow writes, files built byte by byte for the structures and
# faults the tests need (with a plain LZW coder of their own), and the
# gifbuild texts in this folder (*.gifbuild) compiled by gifbuild.
import os
import struct
import subprocess
import sys

from PIL import Image

out = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(out, name)


# ---------------------------------------------------------------------------
# Pillow.

def gradient(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), ((x + y) * 7) % 256)
                for y in range(h) for x in range(w)])
    return im


photo = gradient(64, 48)
photo.quantize(200).save(path("pil_interlaced.gif"))  # Pillow interlaces by default
photo.quantize(200).save(path("pil_plain.gif"), interlace=False)
photo.quantize(16).save(path("pil_16.gif"), interlace=False)
Image.new("1", (13, 9), 1).save(path("pil_mono.gif"))
small = Image.new("P", (3, 5), 0)
small.putpalette([10, 20, 30, 200, 100, 50])
small.putpixel((1, 2), 1)
small.save(path("pil_tiny.gif"))

frames = []
for i in range(4):
    f = Image.new("P", (20, 10), 0)
    f.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
    for x in range(5 * i, 5 * i + 5):
        for y in range(10):
            f.putpixel((x, y), 1 + i % 3)
    frames.append(f)
frames[0].save(path("pil_anim.gif"), save_all=True, append_images=frames[1:], duration=[100, 200, 300, 400],
               loop=3, optimize=False)


# ---------------------------------------------------------------------------
# Byte by byte.

def lzw(pixels, min_code_size):
    """Plain LZW data: literals only, a clear code before the table grows."""
    clear = 1 << min_code_size
    size = min_code_size + 1
    codes = [clear]
    run = 0
    for p in pixels:
        if run == clear - 2:
            codes.append(clear)
            run = 0
        codes.append(p)
        run += 1
    codes.append(clear + 1)
    acc = bits = 0
    data = bytearray()
    for c in codes:
        acc |= c << bits
        bits += size
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    return bytes([min_code_size]) + sub_blocks(bytes(data))


def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out.append(len(piece))
        out += piece
    out.append(0)
    return bytes(out)


def table(colors, entries):
    t = bytearray()
    for c in colors:
        t += bytes(c)
    t += bytes(3 * (entries - len(colors)))
    return bytes(t)


def screen(w, h, colors=None, entries=4, background=0, signature=b"GIF89a"):
    packed = 0
    data = b""
    if colors is not None:
        n = entries.bit_length() - 2
        packed = 0x80 | (n & 7) | 0x70
        data = table(colors, entries)
    return signature + struct.pack("<HHBBB", w, h, packed, background, 0) + data


def image(w, h, pixels, left=0, top=0, colors=None, entries=4, interlaced=False, min_code_size=2, data=None):
    packed = 0x40 if interlaced else 0
    local = b""
    if colors is not None:
        packed |= 0x80 | ((entries.bit_length() - 2) & 7)
        local = table(colors, entries)
    if data is None:
        data = lzw(pixels, min_code_size)
    return b"," + struct.pack("<HHHHB", left, top, w, h, packed) + local + data


def gce(disposal=0, delay=0, transparent=None, size=4):
    packed = (disposal & 7) << 2
    if transparent is not None:
        packed |= 1
    return b"!\xF9" + bytes([size, packed]) + struct.pack("<H", delay) + bytes([transparent or 0, 0])


def loop(count, ident=b"NETSCAPE2.0"):
    return b"!\xFF\x0B" + ident + b"\x03\x01" + struct.pack("<H", count) + b"\x00"


def comment(text):
    return b"!\xFE" + sub_blocks(text)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


RGB4 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
px = [(x + y) % 4 for y in range(3) for x in range(4)]
base = screen(4, 3, RGB4) + image(4, 3, px)

write("hand_plain.gif", base + b";")
write("hand_lower_signature.gif", b"gif" + b"xyz" + base[6:] + b";")
write("hand_no_trailer.gif", base)
write("hand_bad_trailer.gif", base + b"X")
write("hand_zero_bytes.gif", base + b"\x00\x00" + gce(delay=5) + image(4, 3, px) + b"\x00\x00;")
write("hand_unknown_block.gif", base + b"Q" + image(4, 3, px) + b";")
write("hand_width_zero.gif", screen(4, 3, RGB4) + image(0, 3, px) + b";")
write("hand_animexts.gif", screen(4, 3, RGB4) + loop(7, b"ANIMEXTS1.0") + image(4, 3, px) + image(4, 3, px) + b";")
write("hand_app_size10.gif", screen(4, 3, RGB4) + b"!\xFF\x0A" + b"ABCDEFGHIJ" + b"\x02zz\x00" + image(4, 3, px) + b";")
write("hand_app_unknown.gif", screen(4, 3, RGB4) + b"!\xFF\x0B" + b"XYZWVUTS1.0" + b"\x03abc\x02de\x00" +
      image(4, 3, px) + b";")
write("hand_app_small.gif", screen(4, 3, RGB4) + b"!\xFF\x05ABCDE\x00" + image(4, 3, px) + b";")
write("hand_loop_bad.gif", screen(4, 3, RGB4) + b"!\xFF\x0BNETSCAPE2.0\x03\x02\x00\x00\x00" + image(4, 3, px) + b";")
write("hand_gce_size.gif", screen(4, 3, RGB4) + gce(delay=7, transparent=2, size=9) + image(4, 3, px) + b";")
write("hand_unknown_ext.gif", screen(4, 3, RGB4) + b"!\x42\x01x\x00" + image(4, 3, px) + b";")
write("hand_no_table.gif", screen(4, 3) + image(4, 3, px) + b";")
write("hand_circular.gif", screen(16, 1, RGB4) +
      image(16, 1, None, data=bytes([3]) + sub_blocks(bytes([0x08, 0xBC, 0xC0, 0x09]))) + b";")
write("hand_code_size12.gif", screen(4, 3, RGB4) + image(4, 3, None, data=b"\x0C\x02\xFF\xFF\x00") + b";")
write("hand_local_colors.gif", screen(6, 6, RGB4) +
      image(3, 2, [0, 1, 2, 3, 0, 1], left=2, top=3, colors=[(9, 9, 9), (40, 50, 60), (70, 80, 90), (1, 2, 3)]) +
      b";")
write("hand_sorted_local.gif", screen(4, 3) + b"," + struct.pack("<HHHHB", 0, 0, 4, 3, 0xA1) +
      table(RGB4, 4) + lzw(px, 2) + b";")
comment_lines = b"A" * 300
write("hand_comment.gif", screen(4, 3, RGB4) + comment(comment_lines) + image(4, 3, px) + b";")
write("hand_plaintext.gif", screen(4, 3, RGB4) + b"!\x01\x0C" + struct.pack("<HHHHBBBB", 1, 2, 30, 40, 5, 6, 1, 2) +
      sub_blocks(b"hello text") + image(4, 3, px) + b";")
write("hand_short_data.gif", screen(4, 3, RGB4) + image(4, 3, None, data=lzw(px[:5], 2)) + image(4, 3, px) + b";")
write("hand_trailing_comment.gif", base + comment(b"end") + b";")
# Indexes beyond the global table (2 entries) with 8-bit codes.
wide = [0, 1, 200, 255, 17, 3]
write("hand_wide_indexes.gif", screen(3, 2, [(0, 0, 0), (255, 255, 255)], entries=2) +
      image(3, 2, wide, min_code_size=8) + b";")
# Interlaced frames of several heights.
for h in (1, 2, 3, 4, 5, 9):
    rows = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]
    stored = [r % 4 for r in rows for _ in range(2)]
    write("hand_interlaced_h%d.gif" % h, screen(2, h, RGB4) + image(2, h, stored, interlaced=True) + b";")

# Animation fixtures for the painter: 4 x 4 screen, red background index 1.
ANIM = [(255, 255, 255), (255, 0, 0), (0, 0, 255), (0, 255, 0)]


def square(left, top, w, h, color):
    return [color] * (w * h)


def anim(name, parts, loops=None, background=1):
    data = screen(4, 4, ANIM, background=background)
    if loops is not None:
        data += loop(loops)
    for p in parts:
        data += p
    write(name, data + b";")


# Frame 0 fills the screen white; frame 1 (disposal D) draws blue at (1,1)
# 2 x 2; frame 2 draws green at (0,0) 1 x 1.
for d in (0, 1, 2, 3):
    anim("anim_disposal%d.gif" % d, [
        gce(disposal=1, delay=2) + image(4, 4, [0] * 16),
        gce(disposal=d, delay=2) + image(2, 2, [2] * 4, left=1, top=1),
        gce(disposal=1, delay=2) + image(1, 1, [3], left=3, top=3),
    ])
# A transparent frame over the first one.
anim("anim_transparent.gif", [
    gce(disposal=1, delay=2) + image(4, 4, [0] * 16),
    gce(disposal=1, delay=2, transparent=3) + image(4, 4, [2, 3, 3, 2] * 4),
])
anim("anim_no_gce.gif", [image(4, 4, [0] * 16), image(4, 4, [1] * 16), image(4, 4, [2] * 16)])
anim("anim_delays.gif", [gce(delay=1) + image(4, 4, [0] * 16), gce(delay=2) + image(4, 4, [1] * 16),
                         gce(delay=3) + image(4, 4, [2] * 16), gce(delay=2000) + image(4, 4, [3] * 16),
                         gce(delay=0) + image(4, 4, [0] * 16)])
anim("anim_loop3.gif", [gce(delay=2) + image(4, 4, [0] * 16), loop(3) + gce(delay=2) + image(4, 4, [1] * 16),
                        gce(delay=2) + image(4, 4, [2] * 16)])
anim("anim_loop0.gif", [gce(delay=2) + image(4, 4, [0] * 16), gce(delay=2) + image(4, 4, [1] * 16)], loops=0)
anim("anim_reserved.gif", [
    gce(disposal=1, delay=2) + image(4, 4, [0] * 16),
    gce(disposal=5, delay=2) + image(2, 2, [2] * 4, left=1, top=1),
    gce(disposal=3, delay=2) + image(1, 1, [3], left=3, top=3),
    gce(disposal=2, delay=2) + image(1, 1, [3], left=0, top=0),
])

# ---------------------------------------------------------------------------
# giflib's gifbuild.

for source in sorted(os.listdir(here)):
    if source.endswith(".gifbuild"):
        with open(os.path.join(here, source), "rb") as f:
            subprocess.run(["gifbuild"], stdin=f, stdout=open(path(source[:-9] + ".gif"), "wb"), check=True)
