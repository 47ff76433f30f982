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
    tiff()
    placeable_wmf()
    low_depth_sources()
