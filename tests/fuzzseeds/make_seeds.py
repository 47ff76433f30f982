#!/usr/bin/python3
"""Writes the fuzz targets' seed corpora into OUT/<format>/.

Every format in every variant the independent tools write (Pillow,
ImageMagick, netpbm, libtiff's and giflib's tools), from small pictures so
that the fuzzers run fast; then, for each format, the hostile shapes the
tests know (cut files, sizes at and past the limits, counts and offsets that
point outside the file) made from those seeds.
Run with the host Python that has Pillow: make_seeds.py OUT
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

out = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.dirname(here)
work = tempfile.mkdtemp(prefix="orvo-seeds-")
CONVERT = "/usr/bin/convert"  # ImageMagick itself


def folder(fmt):
    d = os.path.join(out, fmt)
    os.makedirs(d, exist_ok=True)
    return d


def seed(fmt, name):
    return os.path.join(folder(fmt), name)


def run(*args, stdin=None, stdout=None):
    r = subprocess.run(list(args), stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("make_seeds: %s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))


def pipe(args, src, dst):
    """Runs a netpbm-style filter from file src to file dst."""
    with open(src, "rb") as i, open(dst, "wb") as o:
        run(*args, stdin=i, stdout=o)


# ---------------------------------------------------------------------------
# Source pictures: colour with flat runs (for run-length coders), grey, two
# colours, 16 colours, with alpha.

W, H = 21, 13


def colour():
    im = Image.new("RGB", (W, H))
    im.putdata([((x * 12) % 256, (y * 19) % 256, ((x ^ y) * 23) % 256) for y in range(H) for x in range(W)])
    for x in range(3, 17):
        im.putpixel((x, 5), (200, 30, 30))
    return im


rgb = colour()
grey = rgb.convert("L")
mono = grey.point(lambda v: 255 if v > 100 else 0).convert("1")
pal16 = rgb.quantize(16)
pal256 = rgb.quantize(200)
rgba = rgb.copy()
rgba.putalpha(Image.linear_gradient("L").resize((W, H)))

ppm = os.path.join(work, "src.ppm")
pgm = os.path.join(work, "src.pgm")
pbm = os.path.join(work, "src.pbm")
rgb.save(ppm)
grey.save(pgm)
mono.save(pbm)
pal16_ppm = os.path.join(work, "pal16.ppm")
pal16.convert("RGB").save(pal16_ppm)
png_rgba = os.path.join(work, "rgba.png")
rgba.save(png_rgba)


def magick(src, fmt, name, *opts):
    run(CONVERT, src, *opts, fmt.upper() + ":" + seed(fmt, name))


# ---------------------------------------------------------------------------
# TGA

for name, im, kw in [("pil_rgb", rgb, {}), ("pil_rgb_rle", rgb, {"compression": "tga_rle"}),
                     ("pil_rgba_rle", rgba, {"compression": "tga_rle"}), ("pil_grey", grey, {}),
                     ("pil_grey_rle", grey, {"compression": "tga_rle"}), ("pil_p", pal256, {}),
                     ("pil_p16_rle", pal16, {"compression": "tga_rle"}), ("pil_mono", mono, {}),
                     ("pil_top", rgb, {"orientation": 1})]:
    im.save(seed("tga", name + ".tga"), **kw)
magick(ppm, "tga", "im_rgb.tga")
magick(ppm, "tga", "im_rgb_rle.tga", "-compress", "RLE")
magick(ppm, "tga", "im_palette.tga", "-type", "Palette")
magick(ppm, "tga", "im_grey_rle.tga", "-type", "Grayscale", "-compress", "RLE")
magick(png_rgba, "tga", "im_rgba.tga")
for opt, src in [("-mono", pbm), ("-cmap", pal16_ppm), ("-rgb", ppm), ("-norle", ppm)]:
    pipe(["ppmtotga", opt], src, seed("tga", "nb" + opt + ".tga"))
pipe(["ppmtotga", "-cmap", "-norle"], pal16_ppm, seed("tga", "nb_cmap_raw.tga"))

# ---------------------------------------------------------------------------
# GIF: Pillow, ImageMagick, netpbm and giflib's gifbuild.

pal256.save(seed("gif", "pil_interlaced.gif"))
pal16.save(seed("gif", "pil_16.gif"), interlace=False)
mono.save(seed("gif", "pil_mono.gif"))
frames = [pal16, pal16.transpose(Image.FLIP_LEFT_RIGHT), pal16.transpose(Image.FLIP_TOP_BOTTOM)]
frames[0].save(seed("gif", "pil_anim.gif"), save_all=True, append_images=frames[1:], duration=40, loop=0,
               transparency=3, disposal=2, comment=b"seed")
magick(ppm, "gif", "im_rgb.gif")
magick(ppm, "gif", "im_interlaced.gif", "-interlace", "GIF", "-comment", "made by ImageMagick")
magick(pgm, "gif", "im_grey.gif")
run(CONVERT, "-delay", "10", "-dispose", "Background", ppm, "-page", "+4+3", pgm, "-loop", "3",
    "GIF:" + seed("gif", "im_anim_offsets.gif"))
pipe(["ppmtogif"], pal16_ppm, seed("gif", "nb_16.gif"))
pipe(["ppmtogif", "-interlace", "-sort"], pal16_ppm, seed("gif", "nb_interlaced.gif"))
for source in glob.glob(os.path.join(tests, "imaging_gif", "*.gifbuild")):
    with open(source, "rb") as f, open(seed("gif", os.path.basename(source)[:-9] + ".gif"), "wb") as o:
        run("gifbuild", stdin=f, stdout=o)

# ---------------------------------------------------------------------------
# PCX and DCX

for name, im in [("pil_rgb", rgb), ("pil_grey", grey), ("pil_p", pal256), ("pil_mono", mono)]:
    im.save(seed("pcx", name + ".pcx"))
magick(ppm, "pcx", "im_rgb.pcx")
magick(ppm, "pcx", "im_palette.pcx", "-type", "Palette")
magick(pbm, "pcx", "im_mono.pcx")
run(CONVERT, ppm, pgm, pbm, "DCX:" + seed("pcx", "im_three.dcx"))
for name, src, opts in [("nb_8bit", pal16_ppm, ["-8bit"]), ("nb_24bit", ppm, ["-24bit"]),
                        ("nb_planes", pal16_ppm, ["-planes", "4"]), ("nb_packed", pal16_ppm, ["-packed"]),
                        ("nb_stdpalette", pbm, ["-stdpalette"]), ("nb_mono", pbm, [])]:
    pipe(["ppmtopcx"] + opts, src, seed("pcx", name + ".pcx"))

# ---------------------------------------------------------------------------
# BMP

for name, im in [("pil_rgb", rgb), ("pil_rgba", rgba), ("pil_p", pal256), ("pil_p16", pal16),
                 ("pil_grey", grey), ("pil_mono", mono)]:
    im.save(seed("bmp", name + ".bmp"))
magick(ppm, "bmp", "im_v5.bmp")
magick(png_rgba, "bmp", "im_v5_alpha.bmp")
run(CONVERT, ppm, "BMP2:" + seed("bmp", "im_os2.bmp"))
run(CONVERT, ppm, "BMP3:" + seed("bmp", "im_v3.bmp"))
run(CONVERT, ppm, "-type", "Palette", "-compress", "RLE", "BMP3:" + seed("bmp", "im_rle8.bmp"))
run(CONVERT, ppm, "-define", "bmp:subtype=RGB565", "BMP:" + seed("bmp", "im_565.bmp"))
run(CONVERT, ppm, "-define", "bmp:subtype=RGB555", "BMP:" + seed("bmp", "im_555.bmp"))
run(CONVERT, png_rgba, "-define", "bmp:subtype=ARGB4444", "BMP:" + seed("bmp", "im_4444.bmp"))
for bpp, src in [("1", pbm), ("4", pal16_ppm), ("8", pal16_ppm), ("24", ppm)]:
    pipe(["ppmtobmp", "-bpp", bpp], src, seed("bmp", "nb_" + bpp + ".bmp"))
pipe(["ppmtobmp", "-os2"], pal16_ppm, seed("bmp", "nb_os2.bmp"))
for f in glob.glob(os.path.join(tests, "classlib_graphics", "corpus", "*.bmp")):
    shutil.copy(f, seed("bmp", "corpus_" + os.path.basename(f)))

# Packed DIBs (what the clipboard and callers hand the kit): the BMP files
# above without their 14-byte file header.
for f in sorted(glob.glob(os.path.join(out, "bmp", "*.bmp"))):
    if not os.path.basename(f).startswith("hostile_"):
        open(seed("dib", os.path.basename(f)[:-4] + ".dib"), "wb").write(open(f, "rb").read()[14:])

# ---------------------------------------------------------------------------
# PNG: every colour type and depth, interlaced, with tRNS and pHYs.

for name, im, kw in [("pil_rgb", rgb, {}), ("pil_rgba", rgba, {}), ("pil_grey", grey, {}), ("pil_mono", mono, {}),
                     ("pil_p", pal256, {"transparency": 5}), ("pil_p16", pal16, {"bits": 4}),
                     ("pil_interlaced", rgb, {"interlace": 1}), ("pil_dpi", rgb, {"dpi": (150, 150)})]:
    im.save(seed("png", name + ".png"), **kw)
magick(ppm, "png", "im_rgb48.png", "-depth", "16")
run(CONVERT, png_rgba, "-depth", "16", "PNG64:" + seed("png", "im_rgba64.png"))
run(CONVERT, pgm, "-depth", "16", "PNG:" + seed("png", "im_grey16.png"))
run(CONVERT, png_rgba, "-colorspace", "Gray", "PNG:" + seed("png", "im_grey_alpha.png"))
run(CONVERT, pgm, "-depth", "2", "PNG:" + seed("png", "im_grey2.png"))
pipe(["pnmtopng", "-interlace"], ppm, seed("png", "nb_interlaced.png"))
pipe(["pnmtopng", "-transparent", "=rgb:c8/1e/1e"], ppm, seed("png", "nb_trns.png"))
pipe(["pnmtopng"], pbm, seed("png", "nb_mono.png"))

# ---------------------------------------------------------------------------
# TIFF: photometrics, compressions, strips and tiles, planar, several pages.

tif = lambda name: seed("tiff", name + ".tif")
for name, im, kw in [("pil_rgb", rgb, {}), ("pil_rgb_lzw", rgb, {"compression": "tiff_lzw"}),
                     ("pil_rgba_deflate", rgba, {"compression": "tiff_adobe_deflate"}),
                     ("pil_grey_packbits", grey, {"compression": "packbits"}), ("pil_p", pal16, {}),
                     ("pil_mono_g4", mono, {"compression": "group4"}), ("pil_mono_g3", mono, {"compression": "group3"}),
                     ("pil_cmyk", rgb.convert("CMYK"), {}), ("pil_jpeg", rgb, {"compression": "jpeg"})]:
    im.save(tif(name), **kw)
run(CONVERT, ppm, "-compress", "LZW", "-define", "tiff:tile-geometry=16x16", tif("im_tiled"))
run(CONVERT, ppm, "-interlace", "Plane", tif("im_planar"))
run(CONVERT, ppm, pgm, pbm, "-compress", "Zip", tif("im_three_pages"))
run(CONVERT, pgm, "-depth", "16", tif("im_grey16"))
run(CONVERT, ppm, "-colorspace", "YCbCr", "-compress", "JPEG", tif("im_ycbcr_jpeg"))
run(CONVERT, pbm, "-compress", "Fax", tif("im_fax"))
run(CONVERT, pgm, "-define", "quantum:polarity=min-is-white", tif("im_miniswhite"))
pipe(["pnmtotiff", "-lzw", "-predictor", "2"], ppm, tif("nb_lzw_predictor"))
pipe(["pnmtotiff", "-rowsperstrip", "3", "-msb2lsb"], pgm, tif("nb_strips"))
pipe(["pnmtotiff", "-g3", "-2d"], pbm, tif("nb_g3_2d"))
for compression in ["none", "lzw", "zip", "packbits", "g4", "jpeg"]:
    src = tif("pil_mono_g4") if compression == "g4" else tif("pil_rgb")
    run("tiffcp", "-c", compression, src, tif("tiffcp_" + compression))
run("tiffcp", "-t", "-w", "16", "-l", "16", tif("pil_rgb"), tif("tiffcp_tiles"))
run("tiffcp", "-p", "separate", tif("pil_rgb"), tif("tiffcp_separate"))
run("tiffcp", tif("pil_rgb"), tif("pil_grey_packbits"), tif("tiffcp_two_pages"))

# ---------------------------------------------------------------------------
# The libraries' own sample files, from the unpacked Debian sources that
# scripts/build-deps.sh keeps (small ones only: the fuzzers stay fast).

sources = os.environ.get("ORVO_DEPS_CACHE", "/var/cache/orvo-deps") + "/src"
for fmt, pattern in [("png", "libpng1.6-*/contrib/pngsuite/*.png"), ("tiff", "tiff-*/test/images/*.tif*"),
                     ("gif", "giflib-*/pic/*.gif")]:
    for f in sorted(glob.glob(os.path.join(sources, pattern))):
        if os.path.getsize(f) <= 64 * 1024:
            shutil.copy(f, seed(fmt, "lib_" + os.path.basename(f)))

# ---------------------------------------------------------------------------
# JPEG (the class library's reader, through libjpeg): baseline, progressive,
# grey, CMYK, subsampled, restart markers, arithmetic-free optimized tables.

rgb.save(seed("jpeg", "pil_baseline.jpg"), quality=90)
rgb.save(seed("jpeg", "pil_progressive.jpg"), progressive=True)
grey.save(seed("jpeg", "pil_grey.jpg"))
rgb.convert("CMYK").save(seed("jpeg", "pil_cmyk.jpg"))
magick(ppm, "jpeg", "im_420.jpg", "-sampling-factor", "2x2", "-quality", "50")
magick(ppm, "jpeg", "im_restart.jpg", "-define", "jpeg:restart-interval=1")
pipe(["cjpeg", "-optimize", "-restart", "2"], ppm, seed("jpeg", "cjpeg_optimized.jpg"))
pipe(["cjpeg", "-progressive", "-grayscale"], ppm, seed("jpeg", "cjpeg_progressive_grey.jpg"))

# ---------------------------------------------------------------------------
# Metafiles and text (the kit's core): no independent writer of Windows
# metafiles is at hand, so these are built record by record.


def wmf_records(records):
    body = b"".join(struct.pack("<IH", 3 + len(p) // 2, fn) + p for fn, p in records)
    body += struct.pack("<IH", 3, 0)  # end of file
    words = 9 + len(body) // 2
    largest = max(3 + len(p) // 2 for _, p in records)
    return struct.pack("<HHHIHIH", 1, 9, 0x300, words, 1, largest, 0) + body


wmf = wmf_records([(0x020B, struct.pack("<hh", 0, 0)),               # SetWindowOrg
                   (0x020C, struct.pack("<hh", 60, 80)),             # SetWindowExt
                   (0x02FC, struct.pack("<HIH", 0, 0x0000FF, 0)),    # CreateBrushIndirect
                   (0x012D, struct.pack("<H", 0)),                   # SelectObject
                   (0x041B, struct.pack("<hhhh", 50, 70, 10, 10))])  # Rectangle
open(seed("wmf", "plain.wmf"), "wb").write(wmf)
placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 80, 60, 1440, 0)
checksum = 0
for i in range(0, 20, 2):
    checksum ^= struct.unpack_from("<H", placeable, i)[0]
open(seed("wmf", "placeable.wmf"), "wb").write(placeable + struct.pack("<H", checksum) + wmf)


def emf(records):
    body = b"".join(struct.pack("<II", t, 8 + len(p)) + p for t, p in records)
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    size = 88 + len(body) + len(eof)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 79, 59, 0, 0, 2000, 1500, 0x464D4520, 0x10000,
                         size, len(records) + 2, 1, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + body + eof


run(CONVERT, ppm, "-resize", "16x16", ppm, "-resize", "32x32", png_rgba, "ICO:" + seed("icon", "im_sizes.ico"))
run(CONVERT, pbm, "ICO:" + seed("icon", "im_mono.ico"))
for f in sorted(glob.glob(os.path.join(sources, "giflib-*/pic/*.ico"))):
    shutil.copy(f, seed("icon", "lib_" + os.path.basename(f)))
open(seed("emf", "rectangle.emf"), "wb").write(emf([(43, struct.pack("<4i", 10, 10, 50, 40))]))  # Rectangle
open(seed("txt", "lines.txt"), "wb").write(b"first line\r\n\tindented\nlast\rcontrol \x01\x02 chars\n")

# ---------------------------------------------------------------------------
# netpbm: every kind, plain and raw, 16-bit samples, PAM tuple types.

for name, src in [("pbm", pbm), ("pgm", pgm), ("ppm", ppm)]:
    shutil.copy(src, seed("netpbm", "raw." + name))
    pipe(["pnmtoplainpnm"], src, seed("netpbm", "plain." + name))
run(CONVERT, pgm, "-depth", "16", "PGM:" + seed("netpbm", "deep.pgm"))
run(CONVERT, png_rgba, "PAM:" + seed("netpbm", "rgba.pam"))
run(CONVERT, pgm, "PAM:" + seed("netpbm", "grey.pam"))

# The inputs kept beside the fuzz targets (among them every one that found a
# fault), so the hostile-file test reads them under Wine too.
for fmt, pattern in [("tga", "targa/corpus/*.tga"), ("gif", "imaging_gif/corpus/*.gif"),
                     ("gif", "imaging_minigif/corpus/*.gif"), ("pcx", "pixio_formats/corpus/pcx/*.[pd]cx"),
                     ("png", "pixio_formats/corpus/png/*.png"), ("tiff", "pixio_formats/corpus/tiff/*.tif")]:
    for f in sorted(glob.glob(os.path.join(tests, pattern))):
        shutil.copy(f, seed(fmt, "kept_" + os.path.basename(f)))

# ---------------------------------------------------------------------------
# Hostile shapes, from the seeds above.


def variant(fmt, base, name, patch):
    data = bytearray(open(seed(fmt, base), "rb").read())
    data = patch(data)
    if data is not None:
        open(seed(fmt, "hostile_" + name), "wb").write(bytes(data))


def poke(fmt_struct, at, *values):
    def patch(data):
        struct.pack_into(fmt_struct, data, at, *values)
        return data
    return patch


def cut(fraction):
    return lambda data: data[:max(1, int(len(data) * fraction))]


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_ihdr(width, height):
    def patch(data):
        body = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        return data[:8] + png_chunk(b"IHDR", body) + data[33:]
    return patch


every = {"tga": "pil_rgb_rle.tga", "gif": "pil_anim.gif", "pcx": "pil_p.pcx", "bmp": "im_rle8.bmp",
         "png": "pil_interlaced.png", "tiff": "pil_rgb_lzw.tif", "netpbm": "raw.ppm", "jpeg": "pil_progressive.jpg",
         "wmf": "placeable.wmf", "emf": "rectangle.emf"}
for fmt, base in every.items():
    for fraction in (0.1, 0.5, 0.9):
        variant(fmt, base, "cut%d_%s" % (int(fraction * 100), base), cut(fraction))
variant("pcx", "im_three.dcx", "cut_table.dcx", cut(0.01))

# TGA: the largest sizes, a colour map past the end, an id past the end,
# an unknown image type, a footer pointing past the end.
variant("tga", "pil_rgb.tga", "huge.tga", poke("<HH", 12, 65535, 65535))
variant("tga", "pil_p.tga", "map_past_end.tga", poke("<HH", 3, 0, 60000))
variant("tga", "pil_rgb.tga", "id_past_end.tga", poke("<B", 0, 255))
variant("tga", "pil_rgb.tga", "type_99.tga", poke("<B", 2, 99))
variant("tga", "pil_rgb_rle.tga", "depth_7.tga", poke("<B", 16, 7))
variant("tga", "pil_rgb.tga", "footer_past_end.tga",
        lambda d: d + struct.pack("<II", 0x7FFFFFFF, 0x7FFFFFFF) + b"TRUEVISION-XFILE.\0")
# GIF: a screen at the limits, a frame beyond its screen, an LZW code size
# past 11, no terminator.
variant("gif", "pil_16.gif", "screen_huge.gif", poke("<HH", 6, 65535, 65535))
variant("gif", "pil_16.gif", "no_trailer.gif", lambda d: d[:-1])
variant("gif", "pil_mono.gif", "lzw_12.gif",
        lambda d: d[:d.index(b"\x2c") + 10] + b"\x0c" + d[d.index(b"\x2c") + 11:] if b"\x2c" in d else None)
# PCX: a window with its ends crossed, no bytes per line, 0 planes; DCX:
# a page offset past the end.
variant("pcx", "pil_p.pcx", "window_crossed.pcx", poke("<HHHH", 4, 100, 100, 0, 0))
variant("pcx", "pil_rgb.pcx", "no_line_bytes.pcx", poke("<H", 66, 0))
variant("pcx", "pil_rgb.pcx", "no_planes.pcx", poke("<B", 65, 0))
variant("pcx", "im_three.dcx", "page_past_end.dcx", poke("<I", 8, 0x7FFFFFF0))
# BMP: the largest width, no height, an unknown depth, colours past the
# end, pixels past the end.
variant("bmp", "pil_rgb.bmp", "wide.bmp", poke("<i", 18, 0x7FFFFFFF))
variant("bmp", "pil_rgb.bmp", "no_height.bmp", poke("<i", 22, 0))
variant("bmp", "pil_rgb.bmp", "depth_3.bmp", poke("<H", 28, 3))
variant("bmp", "pil_p.bmp", "colours_past_end.bmp", poke("<I", 46, 0x10000000))
variant("bmp", "pil_rgb.bmp", "pixels_past_end.bmp", poke("<I", 10, 0xFFFFFF00))
variant("bmp", "im_rle8.bmp", "rle_tall.bmp", poke("<i", 22, -0x7FFFFFFF))
# PNG: sizes past the limits (with their CRC), a bad CRC.
variant("png", "pil_rgb.png", "wide.png", png_ihdr(0x7FFFFFFF, 1))
variant("png", "pil_rgb.png", "huge.png", png_ihdr(65535, 65535))
variant("png", "pil_rgb.png", "bad_crc.png", poke(">I", 29, 0))
# TIFF: a first directory past the end, strip offsets and counts past the
# end, an image length at the limit.
variant("tiff", "pil_rgb.tif", "ifd_past_end.tif", poke("<I", 4, 0x7FFFFFF0))


def tiff_tag(tag, value):
    """Sets a little-endian TIFF's first-directory entry `tag` to value."""
    def patch(data):
        if data[:2] != b"II":
            return None
        ifd = struct.unpack_from("<I", data, 4)[0]
        for i in range(struct.unpack_from("<H", data, ifd)[0]):
            at = ifd + 2 + 12 * i
            if struct.unpack_from("<H", data, at)[0] == tag:
                struct.pack_into("<I", data, at + 8, value)
                return data
        return None
    return patch


variant("tiff", "pil_rgb.tif", "strip_past_end.tif", tiff_tag(273, 0x7FFFFFF0))
variant("tiff", "pil_rgb.tif", "strip_count_huge.tif", tiff_tag(279, 0x7FFFFFF0))
variant("tiff", "pil_rgb.tif", "length_huge.tif", tiff_tag(257, 0x7FFFFFFF))
variant("tiff", "pil_rgb.tif", "width_huge.tif", tiff_tag(256, 0x7FFFFFFF))
# JPEG: a frame at the limits, a Huffman table cut short.
variant("jpeg", "pil_baseline.jpg", "sof_huge.jpg",
        lambda d: d[:d.index(b"\xff\xc0") + 5] + b"\xff\xff\xff\xff" + d[d.index(b"\xff\xc0") + 9:])
variant("jpeg", "pil_baseline.jpg", "dht_short.jpg",
        lambda d: d[:d.index(b"\xff\xc4") + 2] + b"\x00\x05" + d[d.index(b"\xff\xc4") + 4:])
# Metafiles: a size in words past the file, a record longer than the file,
# an EMF whose size says more than it has.
variant("wmf", "plain.wmf", "words_past_end.wmf", poke("<I", 6, 0x7FFFFFFF))
variant("wmf", "plain.wmf", "record_past_end.wmf", poke("<I", 18, 0x7FFFFFFF))
variant("wmf", "placeable.wmf", "no_units.wmf", poke("<H", 14, 0))
variant("emf", "rectangle.emf", "size_past_end.emf", poke("<I", 48, 0x7FFFFFFF))
variant("emf", "rectangle.emf", "frame_huge.emf", poke("<4i", 24, -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF))
# netpbm: sizes past any memory, a maxval of 0, a header cut in a number.
variant("netpbm", "raw.ppm", "huge.ppm", lambda d: b"P6\n99999999 99999999\n255\n" + d[-30:])
variant("netpbm", "raw.pgm", "maxval0.pgm", lambda d: b"P5\n21 13\n0\n" + d[-273:])
variant("netpbm", "rgba.pam", "no_endhdr.pam", lambda d: d.replace(b"ENDHDR", b"ENDHDX"))

shutil.rmtree(work)
