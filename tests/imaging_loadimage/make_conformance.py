"""Writes the files of the conformance test into a folder: each made by the
tool that makes such files in the wild (Pillow, ImageMagick, netpbm,
libtiff's tools) or, for what no tool writes, byte by byte.
Run with the host Python that has Pillow: make_conformance.py FOLDER
"""
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "targa"))
import make_fixtures  # noqa: E402  (the TGA tests' hand-built files)


def sh(command):
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def transparency():
    # A blue rectangle on transparent red, and a row of growing alpha.
    im = Image.new("RGBA", (64, 32), (255, 0, 0, 0))
    ImageDraw.Draw(im).rectangle((8, 8, 55, 23), fill=(0, 0, 255, 255))
    for x in range(64):
        im.putpixel((x, 30), (0, 200, 0, x * 4))
    im.save("alpha.png")
    im.save("alpha.tga")
    im.save("alpha_rle_top.tga", rle=True, orientation=1)
    im.convert("LA").save("alpha_la.png")
    im.convert("LA").save("alpha_la.tga")
    sh("convert alpha.png BMP:alpha.bmp")  # 32 bits with an alpha mask
    sh("convert -size 60x40 xc:red -fill blue -draw 'rectangle 40,0 59,39' -transparent blue transparent.gif")


def tga_by_hand():
    def header(itype, w, h, depth, desc=0):
        return struct.pack("<BBBHHBHHHHBB", 0, 0, itype, 0, 0, 0, 0, 0, w, h, depth, desc)
    # 16-bit colour at full and no brightness.
    with open("white16.tga", "wb") as f:
        f.write(header(2, 4, 1, 16) + struct.pack("<4H", 0x7FFF, 0x0000, 0x7C00, 0x03E0))
    # Packets across lines, past the read window: the TGA tests' file.
    head, body, _ = make_fixtures.packets_across_lines()
    with open("packets_across_lines.tga", "wb") as f:
        f.write(head + body)


def bmp_offset_in_table():
    sh("convert -size 64x32 gradient:red-blue -colors 200 -type Palette BMP3:palette.bmp")
    d = bytearray(open("palette.bmp", "rb").read())
    d[10:14] = (54).to_bytes(4, "little")
    open("offset_in_table.bmp", "wb").write(d)


def gif_without_table():
    sh("convert rose: -resize 40x20 -colors 16 with_table.gif")
    d = open("with_table.gif", "rb").read()
    n = 3 * 2 ** ((d[10] & 7) + 1)
    open("no_table.gif", "wb").write(d[:10] + bytes([d[10] & 0x7F]) + d[11:13] + d[13 + n:])


def lzw(indices, end_code=True):
    """GIF image data at code size 8 by a plain coder: a clear code every 250
    codes keeps every code 9 bits wide."""
    codes = [256]
    for i, v in enumerate(indices):
        if i and i % 250 == 0:
            codes.append(256)
        codes.append(v)
    if end_code:
        codes.append(257)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 255)
            acc, bits = acc >> 8, bits - 8
    if bits:
        out.append(acc)
    return bytes(out)


def sub_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))


def gif_image_data_ends():
    # A 100 x 100 picture of 256 colours whose image data ends oddly after
    # its last pixel: no terminator (the trailer then reads as a block
    # length), nothing at all, a stray block cut short; and an LZW stream of
    # a plain coder without its end code.
    sh("convert rose: -resize 100x100! -colors 256 photo256.gif")
    d = open("photo256.gif", "rb").read()
    at = 13 + (3 * 2 ** ((d[10] & 7) + 1) if d[10] & 0x80 else 0)
    while d[at] == 0x21:  # extensions
        at += 2
        while d[at]:
            at += d[at] + 1
        at += 1
    assert d[at] == 0x2C
    at += 10 + (3 * 2 ** ((d[at + 9] & 7) + 1) if d[at + 9] & 0x80 else 0) + 1
    while d[at]:
        at += d[at] + 1
    data = d[:at]  # up to the terminator of the image data
    open("gif_no_terminator.gif", "wb").write(data + b";")
    open("gif_cut_after_data.gif", "wb").write(data)
    open("gif_stray_block.gif", "wb").write(data + b"\x40xyz")
    table = b"".join(bytes([i, 255 - i, i * 7 & 255]) for i in range(256))
    indices = [(x * 3 + y * 5) % 256 for y in range(100) for x in range(100)]
    open("gif_no_end_code.gif", "wb").write(
        b"GIF89a" + struct.pack("<HHBBB", 100, 100, 0xF7, 0, 0) + table + b"," +
        struct.pack("<HHHHB", 0, 0, 100, 100, 0) + b"\x08" + sub_blocks(lzw(indices, end_code=False)) + b";")


def gif_frames_without_table():
    # Two frames and no colour table anywhere: the first needs two grey
    # levels, the second 256. The indices of each frame as a PGM beside it.
    w, h = 40, 20
    frames = [[(x + y) % 2 for y in range(h) for x in range(w)],
              [2 + (x * 5 + y * 3) % 200 for y in range(h) for x in range(w)]]
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x70, 0, 0)
    for n, indices in enumerate(frames):
        out += b"!\xF9\x04\x04\x0A\x00\x00\x00"  # kept in place, 0.1 s
        out += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x08" + sub_blocks(lzw(indices)) + b"\x00"
        with open("no_table_anim_%d.pgm" % n, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h) + bytes(indices))
    open("no_table_anim.gif", "wb").write(out + b";")


def tiff():
    bars = "-size 80x40 xc:white -fill black -draw 'rectangle 0,0 39,9' -draw 'rectangle 0,0 9,39' "
    sh("convert " + bars + "-monochrome -compress Group4 bars.tif")
    sh("convert " + bars + "-fill red -draw 'rectangle 70,30 79,39' -compress lzw bars_colour.tif")
    for n in range(1, 9):
        for kind in ("bars", "bars_colour"):
            shutil.copy(kind + ".tif", "%s_o%d.tif" % (kind, n))
            sh("tiffset -s 274 %d %s_o%d.tif" % (n, kind, n))
    sh("convert -size 16x16 xc:white -colorspace Lab -compress none lab_white.tif")
    sh("convert -size 16x16 xc:red -colorspace Lab -compress none lab_red.tif")
    sh("convert -size 16x16 xc:'#00a000' -colorspace Lab -compress none lab_green.tif")
    sh("convert rose: -colorspace Lab lab_photo.tif")
    sh("convert -size 64x64 gradient: -depth 12 grey12.tif")
    sh("convert -size 64x64 gradient: -depth 16 grey16.tif")
    # (ImageMagick reports a predictor it cannot set, and writes the file.)
    sh("convert -size 64x64 gradient: -define quantum:format=floating-point -depth 32 grey_float32.tif;"
       " test -s grey_float32.tif")
    g = Image.linear_gradient("L")  # every level from 0 to 255
    g.save("levels.png")
    g.convert("I").save("grey_int32.tif")
    sh("convert -size 64x64 gradient:cyan-yellow -colorspace CMYK -depth 16 cmyk16.tif")
    sh("convert rose: -compress none plain.tif")
    sh("tiffcp -c lzma plain.tif lzma.tif")
    sh("tiffcp -c webp:p100 plain.tif webp.tif")


def placeable_wmf():
    # Box 0..1369 at 1440 units per inch; window 1370; a red circle from 263
    # to 1587 that leaves both.
    words = [1, 9, 0x0300, 0, 0, 1, 7, 0, 0]

    def record(function, params):
        size = 3 + len(params)
        words.extend([size & 0xFFFF, size >> 16, function] + params)
    record(0x020B, [0, 0])
    record(0x020C, [1370, 1370])
    record(0x02FC, [0, 0x00FF, 0x0000, 0])
    record(0x012D, [0])
    record(0x0418, [1587, 1587, 263, 263])
    record(0x0000, [])
    words[3], words[4] = len(words) & 0xFFFF, len(words) >> 16
    wmf = struct.pack("<%dH" % len(words), *words)
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1369, 1369, 1440, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", head):
        checksum ^= w
    open("circle.wmf", "wb").write(head + struct.pack("<H", checksum) + wmf)


def low_depth_sources():
    sh("convert -size 64x32 pattern:checkerboard -monochrome BMP3:one_bit.bmp")
    sh("convert rose: -resize 40x30 rose.ppm")
    sh("pnmquant 16 rose.ppm 2>/dev/null | ppmtobmp -bpp 4 > four_bit.bmp 2>/dev/null")


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    os.chdir(sys.argv[1])
    transparency()
    tga_by_hand()
    bmp_offset_in_table()
    gif_without_table()
    gif_image_data_ends()
    gif_frames_without_table()
    tiff()
    placeable_wmf()
    low_depth_sources()
