"""Decodes an image with Pillow and writes it as a PAM (RGB_ALPHA) file."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as im:
    im.load()
    rgba = im.convert("RGBA")
    with open(sys.argv[2], "wb") as out:
        out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % rgba.size)
        out.write(rgba.tobytes())
