"""Writes the TGA fixtures of the decoding tests into a folder.

Files written by Pillow, ImageMagick and netpbm from one source picture, and
files built here byte by byte for what those tools never write (5-bit colour,
colour maps with a first index, 15/16/32-bit map entries, 1-4 bit pixels,
right-to-left lines, run-length packets that cross lines). Each hand-built
file NAME.tga comes with NAME.pam, the picture it must give.
Run with the host Python that has Pillow: make_fixtures.py FOLDER
"""
import os
import struct
import subprocess
import sys

from PIL import Image

W, H = 37, 23


def source():
    im = Image.new("RGB", (W, H))
    im.putdata([((x * 7 + y * 3) % 256, (y * 11) % 256, ((x ^ y) * 13) % 256)
                for y in range(H) for x in range(W)])
    # flat stretches, so that run-length coding has runs to find
    for x in range(5, 20):
        im.putpixel((x, 4), (200, 10, 10))
    return im


def pam(path, rows):
    """rows: top row first, each a list of (r, g, b)."""
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" % (len(rows[0]), len(rows)))
        for row in rows:
            for r, g, b in row:
                f.write(bytes((r, g, b)))


def header(id_len, cmap_type, itype, first, length, entry, w, h, depth, desc):
    return struct.pack("<BBBHHBHHHHBB", id_len, cmap_type, itype, first, length, entry, 0, 0, w, h, depth, desc)


def pack_bits(values, bits):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << bits) | v
        n += bits
        while n >= 8:
            n -= 8
            out.append((acc >> n) & 0xFF)
    if n:
        out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def pixel_bytes(v, depth):
    return v.to_bytes((depth + 7) // 8, "little")


def rle_line(values, depth):
    """Run packets for repeats, raw packets otherwise (never across lines)."""
    out, i = bytearray(), 0
    while i < len(values):
        j = i
        while j + 1 < len(values) and values[j + 1] == values[i] and j - i < 127:
            j += 1
        if j > i:
            out.append(0x80 | (j - i))
            out += pixel_bytes(values[i], depth) if depth >= 8 else bytes([values[i] << (8 - depth)])
            i = j + 1
            continue
        j = i
        while j + 1 < len(values) and values[j + 1] != values[j] and j - i < 127:
            j += 1
        if j + 1 < len(values) and j > i and values[j + 1] == values[j]:
            j -= 1
        out.append(j - i)
        out += b"".join(pixel_bytes(v, depth) for v in values[i:j + 1]) if depth >= 8 else pack_bits(values[i:j + 1], depth)
        i = j + 1
    return bytes(out)


def write(folder, name, head, body, expected_rows):
    with open(os.path.join(folder, name + ".tga"), "wb") as f:
        f.write(head + body)
    pam(os.path.join(folder, name + ".pam"), expected_rows)


def lines_of(index_rows, depth, rle):
    """index_rows: file order (bottom first unless the descriptor says otherwise)."""
    if rle:
        return b"".join(rle_line(r, depth) for r in index_rows)
    if depth < 8:
        return b"".join(pack_bits(r, depth) for r in index_rows)
    return b"".join(b"".join(pixel_bytes(v, depth) for v in r) for r in index_rows)


def hand_made(folder):
    w, h = 13, 5
    # 15/16-bit true colour: every channel value 0..31 shows up.
    vals = [[((x * 5 + y) % 32) << 10 | ((x + 3 * y) % 32) << 5 | ((31 - x - y) % 32) for x in range(w)] for y in range(h)]
    def rgb5(v):
        return (((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8)
    for depth, rle in ((15, False), (16, True)):
        itype = 10 if rle else 2
        write(folder, "true%d%s" % (depth, "_rle" if rle else ""), header(0, 0, itype, 0, 0, 0, w, h, depth, 0),
              lines_of(vals, depth, rle), [[rgb5(v) for v in row] for row in reversed(vals)])

    # Colour map with first index 10 and 24/16/15/32-bit entries; indices
    # below the first entry and past the map are drawn black.
    colours = [((i * 40) % 256, (i * 90) % 256, (255 - i * 20) % 256) for i in range(6)]
    idx = [[(x + y) % 18 for x in range(w)] for y in range(h)]
    def colour_of(i, entry):
        if 10 <= i < 16:
            r, g, b = colours[i - 10]
            if entry in (15, 16):
                return ((r >> 3) * 8, (g >> 3) * 8, (b >> 3) * 8)
            return (r, g, b)
        return (0, 0, 0)
    for entry in (24, 16, 15, 32):
        if entry in (15, 16):
            cmap = b"".join(struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)) for r, g, b in colours)
        elif entry == 24:
            cmap = b"".join(bytes((b, g, r)) for r, g, b in colours)
        else:
            cmap = b"".join(bytes((b, g, r, 255)) for r, g, b in colours)
        for rle in (False, True):
            write(folder, "map%d_first10%s" % (entry, "_rle" if rle else ""),
                  header(0, 1, 9 if rle else 1, 10, len(colours), entry, w, h, 8, 0),
                  cmap + lines_of(idx, 8, rle), [[colour_of(i, entry) for i in row] for row in reversed(idx)])

    # Grey at 1 to 5 bits and colour-mapped at 2 and 4 bits, bits packed
    # from the top of each byte; a pixel may straddle two bytes.
    for depth in (1, 2, 3, 4, 5):
        top = (1 << depth) - 1
        g = [[(x * 3 + y) % (top + 1) for x in range(w)] for y in range(h)]
        for rle in (False, True):
            write(folder, "grey%d%s" % (depth, "_rle" if rle else ""), header(0, 0, 11 if rle else 3, 0, 0, 0, w, h, depth, 0),
                  lines_of(g, depth, rle), [[(v * 255 // top,) * 3 for v in row] for row in reversed(g)])
    for depth in (2, 4):
        n = 1 << depth
        cm = [((i * 70) % 256, (i * 30) % 256, (i * 110) % 256) for i in range(n)]
        g = [[(x + 2 * y) % n for x in range(w)] for y in range(h)]
        cmap = b"".join(bytes((b, gg, r)) for r, gg, b in cm)
        for rle in (False, True):
            write(folder, "map%dbit%s" % (depth, "_rle" if rle else ""), header(0, 1, 9 if rle else 1, 0, n, 24, w, h, depth, 0),
                  cmap + lines_of(g, depth, rle), [[cm[v] for v in row] for row in reversed(g)])

    # 16-bit colour indices into a 300-entry map.
    cm = [((i * 7) % 256, (i * 3) % 256, (i * 5) % 256) for i in range(300)]
    g = [[(x * 23 + y * 41) % 300 for x in range(w)] for y in range(h)]
    write(folder, "map_index16", header(0, 1, 1, 0, 300, 24, w, h, 16, 0),
          b"".join(bytes((b, gg, r)) for r, gg, b in cm) + lines_of(g, 16, False),
          [[cm[v] for v in row] for row in reversed(g)])

    # Right-to-left and top-to-bottom lines.
    px = [[(x * 19 % 256, y * 50 % 256, (x * y) % 256) for x in range(w)] for y in range(h)]  # top row first
    packed = lambda rows: [[b | gg << 8 | r << 16 for r, gg, b in row] for row in rows]
    write(folder, "rtl_bottom", header(0, 0, 2, 0, 0, 0, w, h, 24, 0x10),
          lines_of(packed([list(reversed(r)) for r in reversed(px)]), 24, False), px)
    write(folder, "rtl_top_rle", header(0, 0, 10, 0, 0, 0, w, h, 24, 0x30),
          lines_of(packed([list(reversed(r)) for r in px]), 24, True), px)

    # One run packet covering a line and a half, then raw packets across lines.
    w2, h2 = 6, 3
    body = bytes([0x88, 9]) + bytes([0x05]) + bytes(range(20, 26)) + bytes([0x02, 1, 2, 3])
    grey = [9] * 9 + list(range(20, 26)) + [1, 2, 3]
    rows = [grey[i * w2:(i + 1) * w2] for i in range(h2)]
    write(folder, "rle_across_lines", header(0, 0, 11, 0, 0, 0, w2, h2, 8, 0), body,
          [[(v, v, v) for v in row] for row in reversed(rows)])

    # Raw packets of 128 pixels cut without regard to line ends, in more
    # image data than a decode reads from the file at once.
    w3, h3 = 20, 20000
    stream = bytes((i * 7 + (i // 20) * 3) % 256 for i in range(w3 * h3 * 3))
    body = bytearray()
    for at in range(0, len(stream), 128 * 3):
        chunk = stream[at:at + 128 * 3]
        body.append(len(chunk) // 3 - 1)
        body += chunk
    rows = [[(stream[p + 2], stream[p + 1], stream[p]) for p in range(3 * w3 * y, 3 * w3 * (y + 1), 3)]
            for y in range(h3)]
    write(folder, "rle_packets_across_big", header(0, 0, 10, 0, 0, 0, w3, h3, 24, 0), bytes(body),
          list(reversed(rows)))


def tools(folder):
    src = source()
    src.save(os.path.join(folder, "src.ppm"))
    src.convert("L").save(os.path.join(folder, "src.pgm"))
    pal = src.quantize(200)
    for name, im, opts in (
            ("pil_rgb", src, {}),
            ("pil_rgb_rle_top", src, {"compression": "tga_rle", "orientation": 1}),
            ("pil_rgba", src.convert("RGBA"), {}),
            ("pil_rgba_rle", src.convert("RGBA"), {"compression": "tga_rle"}),
            ("pil_l", src.convert("L"), {}),
            ("pil_l_rle_top", src.convert("L"), {"compression": "tga_rle", "orientation": 1}),
            ("pil_la", src.convert("LA"), {}),
            ("pil_p", pal, {}),
            ("pil_p_rle", pal, {"compression": "tga_rle"}),
            ("pil_1", src.convert("1"), {})):
        im.save(os.path.join(folder, name + ".tga"), **opts)
    # Taller than the bands a decode sets its bitmap in, both origins.
    big = src.resize((600, 100))
    big.save(os.path.join(folder, "pil_big.tga"), compression="tga_rle")
    big.save(os.path.join(folder, "pil_big_top.tga"), compression="tga_rle", orientation=1)
    sh = lambda cmd: subprocess.run(cmd, shell=True, check=True, cwd=folder)
    sh("convert src.ppm mk_rgb.tga")
    sh("convert src.ppm -compress RLE mk_rgb_rle.tga")
    sh("convert src.ppm -colors 50 -type Palette mk_pal.tga")
    sh("convert src.ppm -colors 50 -type Palette -compress RLE mk_pal_rle.tga")
    sh("convert src.pgm -type Grayscale mk_grey.tga")
    sh("ppmtotga -rgb -norle src.ppm > nb_rgb.tga")
    sh("ppmtotga -rgb src.ppm > nb_rgb_rle.tga")
    sh("pnmquant 60 src.ppm 2>/dev/null | ppmtotga -cmap -norle > nb_map.tga")
    sh("pnmquant 60 src.ppm 2>/dev/null | ppmtotga -cmap > nb_map_rle.tga")
    sh("ppmtotga -mono -norle src.pgm > nb_mono.tga")
    sh("ppmtotga -mono src.pgm > nb_mono_rle.tga")


if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    hand_made(folder)
    tools(folder)
