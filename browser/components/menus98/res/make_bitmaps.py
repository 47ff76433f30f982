#!/usr/bin/env python3
# Writes the menus' bitmaps: the item bitmaps AM98_<NAME> (16 x 16, 16
# colours) and the MDI window buttons MINIMIZE_SMALL, RESTORE_SMALL and
# CLOSE_SMALL, all on the olive key colour that the menus draw transparent
# (the pixel on the left edge of row 15). Run it again after changing a
# drawing; the .rc file lists what it writes.
import os
import struct

# The 16 colours of the bitmaps; the letter names a colour in the drawings.
PALETTE = [
    ("k", (0, 0, 0)), ("m", (128, 0, 0)), ("g", (0, 128, 0)), (".", (128, 128, 0)),
    ("n", (0, 0, 128)), ("p", (128, 0, 128)), ("t", (0, 128, 128)), ("s", (192, 192, 192)),
    ("d", (128, 128, 128)), ("r", (255, 0, 0)), ("l", (0, 255, 0)), ("y", (255, 255, 0)),
    ("b", (0, 0, 255)), ("f", (255, 0, 255)), ("a", (0, 255, 255)), ("w", (255, 255, 255)),
]
INDEX = {name: i for i, (name, _) in enumerate(PALETTE)}

# 3 x 5 letters for the text glyphs.
FONT = {
    "A": ["kkk", "k.k", "kkk", "k.k", "k.k"], "B": ["kk.", "k.k", "kk.", "k.k", "kk."],
    "C": ["kkk", "k..", "k..", "k..", "kkk"], "Z": ["kkk", "..k", ".k.", "k..", "kkk"],
    "1": [".k.", "kk.", ".k.", ".k.", "kkk"], "2": ["kk.", "..k", ".k.", "k..", "kkk"],
    "3": ["kk.", "..k", ".k.", "..k", "kk."], "?": ["kkk", "..k", ".k.", "...", ".k."],
}


class Glyph:
    def __init__(self, w=16, h=16):
        self.w, self.h = w, h
        self.px = [["."] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c
        return self

    def fill(self, x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)
        return self

    def box(self, x0, y0, x1, y1, edge, inside=None):
        if inside:
            self.fill(x0, y0, x1, y1, inside)
        self.hline(x0, x1, y0, edge).hline(x0, x1, y1, edge)
        return self.vline(x0, y0, y1, edge).vline(x1, y0, y1, edge)

    def hline(self, x0, x1, y, c):
        return self.fill(min(x0, x1), y, max(x0, x1), y, c)

    def vline(self, x, y0, y1, c):
        return self.fill(x, min(y0, y1), x, max(y0, y1), c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)
        return self

    def text(self, x, y, s, c="k"):
        for ch in s:
            for j, row in enumerate(FONT[ch]):
                for i, v in enumerate(row):
                    if v != ".":
                        self.dot(x + i, y + j, c)
            x += 4
        return self

    def art(self, x, y, rows):
        for j, row in enumerate(rows):
            for i, v in enumerate(row):
                if v != " ":
                    self.dot(x + i, y + j, v)
        return self


# Motifs.
def page(g, x0=3, y0=1, x1=12, y1=14, lines=True):
    g.box(x0, y0, x1, y1, "k", "w")
    if lines:
        for y in range(y0 + 3, y1 - 1, 2):
            g.hline(x0 + 2, x1 - 2, y, "d")
    return g


def folder(g, open_=False):
    g.fill(1, 4, 5, 4, "k").box(1, 5, 14, 13, "k", "y")
    if open_:
        g.fill(2, 9, 15, 9, "k").line(15, 9, 13, 13, "k").fill(3, 10, 13, 12, "y")
    return g


def envelope(g, open_=False, y0=4):
    g.box(1, y0, 14, y0 + 8, "k", "w")
    if open_:
        g.line(1, y0, 7, y0 - 3, "k").line(14, y0, 8, y0 - 3, "k")
    g.line(1, y0, 7, y0 + 5, "k").line(14, y0, 8, y0 + 5, "k")
    return g


def star(g, x, y, c="y"):
    return g.hline(x - 2, x + 2, y, c).vline(x, y - 2, y + 2, c).dot(x - 1, y - 1, c).dot(x + 1, y + 1, c).dot(
        x + 1, y - 1, c).dot(x - 1, y + 1, c)


def arrow_right(g, x0, x1, y, c="g"):
    g.hline(x0, x1, y, c)
    return g.line(x1 - 2, y - 2, x1, y, c).line(x1 - 2, y + 2, x1, y, c)


def arrow_left(g, x0, x1, y, c="g"):
    g.hline(x0, x1, y, c)
    return g.line(x0 + 2, y - 2, x0, y, c).line(x0 + 2, y + 2, x0, y, c)


def arrow_down(g, x, y0, y1, c="g"):
    g.vline(x, y0, y1, c)
    return g.line(x - 2, y1 - 2, x, y1, c).line(x + 2, y1 - 2, x, y1, c)


def magnifier(g, x, y):  # lens centred at (x, y)
    g.art(x - 2, y - 2, [" kkk ", "kawak", "kaaak", "kaaak", " kkk "])
    return g.line(x + 2, y + 2, x + 4, y + 4, "k").line(x + 3, y + 2, x + 5, y + 4, "k")


def clock(g, x0=1, y0=1, size=14):
    r = size // 2
    cx, cy = x0 + r, y0 + r
    for a in range(64):
        import math
        g.dot(round(cx + (r - 0.5) * math.cos(a * math.pi / 32)), round(cy + (r - 0.5) * math.sin(a * math.pi / 32)),
              "k")
    for yy in range(y0 + 2, y0 + size - 1):
        for xx in range(x0 + 2, x0 + size - 1):
            if (xx - cx) ** 2 + (yy - cy) ** 2 < (r - 1.5) ** 2:
                g.dot(xx, yy, "w")
    return g.vline(cx, cy - r + 3, cy, "k").hline(cx, cx + r - 3, cy, "k")


def calendar(g, x0=1, y0=2, x1=14, y1=14):
    g.box(x0, y0, x1, y1, "k", "w").fill(x0 + 1, y0 + 1, x1 - 1, y0 + 2, "r")
    for y in range(y0 + 5, y1, 3):
        for x in range(x0 + 2, x1 - 1, 3):
            g.fill(x, y, x + 1, y + 1, "d")
    return g


def window(g, x0, y0, x1, y1, title="n"):
    return g.box(x0, y0, x1, y1, "k", "w").fill(x0 + 1, y0 + 1, x1 - 1, y0 + 2, title)


def lines(g, spans, y0=2, step=3):
    for i, (x0, x1) in enumerate(spans):
        g.hline(x0, x1, y0 + i * step, "k")
    return g


def curved(g, back):  # undo (back) or redo
    if back:
        g.art(2, 4, ["   kkkkk  ", "  k     k ", " kkk     k", "kkkkk    k", "         k", "        k ", "      kk  "])
    else:
        g.art(4, 4, ["  kkkkk   ", " k     k  ", "k     kkk ", "k    kkkkk", "k         ", " k        ", "  kk      "])
    return g


def circle_arrows(g, c="g"):
    rows = ["   cccccc   ", "  c      c  ", " c        c ", " c       ccc", "c         c ", "c           ",
            "           c", " c         c", "ccc       c ", " c        c ", "  c      c  ", "   cccccc   "]
    return g.art(2, 2, [row.replace("c", c) for row in rows])


def printer(g):
    g.box(4, 1, 11, 6, "k", "w").box(1, 6, 14, 12, "k", "s").fill(2, 11, 13, 11, "d")
    return g.box(4, 10, 11, 14, "k", "w").dot(12, 8, "l")


def floppy(g, x0=1, y0=1, x1=14, y1=14):
    g.box(x0, y0, x1, y1, "k", "n").box(x0 + 3, y0, x1 - 3, y0 + 4, "k", "s")
    return g.box(x0 + 2, y1 - 5, x1 - 2, y1, "k", "w")


def note(g):
    g.box(2, 2, 13, 13, "k", "y")
    return g.line(9, 13, 13, 9, "k").hline(4, 10, 5, "d").hline(4, 10, 7, "d").hline(4, 8, 9, "d")


def task(g):
    g.box(2, 2, 13, 14, "k", "w").box(5, 1, 10, 3, "k", "s")
    return g.line(4, 8, 6, 10, "g").line(6, 10, 11, 5, "g")


def pencil(g, x, y):  # tip at (x, y), going up and right
    for i in range(6):
        g.dot(x + 1 + i, y - 1 - i, "y").dot(x + 2 + i, y - 1 - i, "m")
    return g.dot(x, y, "k")


def book(g, cover="n"):
    g.box(2, 1, 13, 14, "k", cover).vline(4, 2, 13, "k").fill(6, 4, 11, 6, "w")
    return g


def screen(g):
    g.box(1, 1, 14, 11, "k", "t").fill(2, 2, 13, 10, "a").fill(6, 12, 9, 12, "k").hline(4, 11, 13, "k")
    return g


def globe(g, x0=1, y0=1):
    g.art(x0, y0, ["   bbbbbb   ", "  bblllbbb  ", " blllllbbbb ", "bbllllllbbbb", "bbblllllbbbb",
                   "bbbbllbbbllb", "bbbblbbblllb", " bbbbbblllb ", "  bbbbbllb  ", "   bbbbbb   "])
    return g


def xmark(g, x0=3, y0=3, x1=12, y1=12, c="k", thick=True):
    g.line(x0, y0, x1, y1, c).line(x1, y0, x0, y1, c)
    if thick:
        g.line(x0 + 1, y0, x1, y1 - 1, c).line(x1 - 1, y0, x0, y1 - 1, c)
    return g


GLYPHS = {}


def glyph(name):
    def register(draw):
        g = Glyph()
        draw(g)
        GLYPHS["AM98_" + name] = g
        return draw
    return register


@glyph("ADDRESSBOOK")
def _(g): book(g, "m").fill(13, 3, 14, 4, "r").fill(13, 7, 14, 8, "y").fill(13, 11, 14, 12, "l")
@glyph("ALIGNCENTER")
def _(g): lines(g, [(2, 13), (4, 11), (2, 13), (4, 11), (2, 13)])
@glyph("ALIGNLEFT")
def _(g): lines(g, [(1, 14), (1, 9), (1, 14), (1, 9), (1, 14)])
@glyph("ALIGNRIGHT")
def _(g): lines(g, [(1, 14), (6, 14), (1, 14), (6, 14), (1, 14)])
@glyph("JUSTIFY")
def _(g): lines(g, [(1, 14)] * 5)
@glyph("AUTOPREVIEW")
def _(g): window(g, 1, 1, 14, 14).hline(3, 12, 6, "d").hline(3, 12, 8, "d").hline(3, 9, 10, "d")
@glyph("BOLD")
def _(g): g.art(3, 2, ["kkkkkkk ", " kk   kk", " kk   kk", " kkkkkk ", " kk   kk", " kk   kk", " kk   kk",
                       "kkkkkkk "]).art(3, 10, ["        "])
@glyph("ITALIC")
def _(g): g.hline(6, 11, 2, "k").hline(3, 8, 12, "k").line(9, 2, 6, 12, "k").line(8, 2, 5, 12, "k")
@glyph("UNDERLINE")
def _(g): g.vline(4, 2, 9, "k").vline(11, 2, 9, "k").hline(5, 10, 10, "k").hline(2, 13, 13, "k")
@glyph("BOOKMARKS")
def _(g): page(g).fill(8, 0, 10, 5, "b").dot(9, 5, ".")
@glyph("SETBOOKMARK")
def _(g): page(g).fill(8, 0, 10, 5, "b").dot(9, 5, ".") and star(g, 4, 12, "r")
@glyph("GOTOBOOKMARK")
def _(g): page(g).fill(8, 0, 10, 5, "b").dot(9, 5, ".") and arrow_right(g, 1, 8, 11, "r")
@glyph("BULLETS")
def _(g): [g.fill(1, y, 2, y + 1, "k").hline(5, 14, y, "k") for y in (2, 7, 12)]
@glyph("NUMBERING")
def _(g): g.text(1, 0, "1").text(1, 5, "2").text(1, 10, "3") and [g.hline(6, 14, y, "k") for y in (2, 7, 12)]
@glyph("CASCADE")
def _(g): window(g, 1, 1, 10, 9) and window(g, 5, 5, 14, 14)
@glyph("TILE")
def _(g): window(g, 1, 1, 7, 14) and window(g, 8, 1, 14, 14)
@glyph("SPLITWINDOW")
def _(g): window(g, 1, 1, 14, 14).hline(1, 14, 8, "k").hline(1, 14, 9, "d")
@glyph("CONTENTS")
def _(g): book(g)
@glyph("CONTENTSANDINDEX")
def _(g): book(g) and magnifier(g, 9, 9)
@glyph("COPY")
def _(g): page(g, 1, 1, 9, 11) and page(g, 6, 4, 14, 14)
@glyph("CUT")
def _(g): g.line(4, 1, 9, 9, "k").line(11, 1, 6, 9, "k").art(1, 9, [" kkk  kkk ", "k   kk   k", "k   kk   k",
                                                                      " kkk  kkk "])
@glyph("PASTE")
def _(g): g.box(1, 2, 10, 14, "k", "m").box(3, 1, 8, 3, "k", "s") and page(g, 6, 6, 14, 14)
@glyph("DELETE")
def _(g): xmark(g, 2, 2, 13, 13, "r")
@glyph("DATE")
def _(g): calendar(g)
@glyph("SETDATE")
def _(g): calendar(g, 1, 1, 11, 11) and pencil(g, 8, 15)
@glyph("DATEANDTIME")
def _(g): calendar(g, 1, 1, 10, 10) and clock(g, 6, 6, 9)
@glyph("DATETIME")
def _(g): calendar(g, 1, 1, 10, 10) and clock(g, 6, 6, 9)
@glyph("TIME")
def _(g): clock(g)
@glyph("SETTIME")
def _(g): clock(g, 1, 1, 11) and pencil(g, 8, 15)
@glyph("DECREASEINDENT")
def _(g): lines(g, [(1, 14), (7, 14), (7, 14), (7, 14), (1, 14)]) and arrow_left(g, 1, 5, 8, "b")
@glyph("UNINDENT")
def _(g): lines(g, [(1, 14), (7, 14), (7, 14), (7, 14), (1, 14)]) and arrow_left(g, 1, 5, 8, "r")
@glyph("INCREASEINDENT")
def _(g): lines(g, [(1, 14), (7, 14), (7, 14), (7, 14), (1, 14)]) and arrow_right(g, 1, 5, 8, "b")
@glyph("INDENT")
def _(g): lines(g, [(1, 14), (7, 14), (7, 14), (7, 14), (1, 14)]) and arrow_right(g, 1, 5, 8, "r")
@glyph("FIND")
def _(g): magnifier(g, 6, 6)
@glyph("FINDNEXT")
def _(g): magnifier(g, 5, 5) and arrow_down(g, 13, 2, 12, "r")
@glyph("REPLACE")
def _(g): g.text(1, 1, "A").text(11, 10, "B") and arrow_right(g, 3, 12, 7, "r")
@glyph("SEARCHTHEWEB")
def _(g): globe(g, 0, 0) and magnifier(g, 10, 10)
@glyph("FONT")
def _(g): g.art(3, 2, ["    kk    ", "    kk    ", "   k  k   ", "   k  k   ", "  k    k  ", "  kkkkkk  ",
                       " k      k ", " k      k ", "kkk    kkk"])
@glyph("FONTSIZE")
def _(g): g.text(1, 9, "A").art(6, 3, ["   kk   ", "  k  k  ", "  k  k  ", " kkkkkk ", " k    k ", "k      k",
                                       "k      k", "k      k", "kk    kk"])
@glyph("FONTSTYLE")
def _(g): g.art(3, 1, ["    kk    ", "   k  k   ", "  k    k  ", "  kkkkkk  ", " k      k ", " k      k ",
                       "kkk    kkk"]).hline(1, 14, 10, "b").hline(1, 14, 12, "r")
@glyph("SETFONT")
def _(g): g.art(1, 1, ["    kk    ", "   k  k   ", "  k    k  ", "  kkkkkk  ", " k      k ", " k      k ",
                       "kkk    kkk"]) and pencil(g, 8, 15)
@glyph("FULLSCREEN")
def _(g): screen(g).line(3, 3, 5, 5, "k").line(12, 3, 10, 5, "k").line(3, 9, 5, 7, "k").line(12, 9, 10, 7, "k")
@glyph("HELP")
def _(g): g.art(4, 1, ["  kkkk  ", " kk  kk ", " kk  kk ", "     kk ", "    kk  ", "   kk   ", "   kk   ",
                       "        ", "   kk   ", "   kk   "]).art(4, 12, ["        "])
@glyph("WHATSTHIS")
def _(g): g.line(1, 1, 1, 10, "k").line(1, 1, 7, 7, "k").hline(2, 4, 8, "k").line(4, 8, 6, 12, "k") and \
    g.art(9, 3, [" kkk ", "k   k", "    k", "   k ", "  k  ", "     ", "  k  "])
@glyph("HOME")
def _(g): g.line(1, 7, 7, 1, "m").line(14, 7, 8, 1, "m").box(3, 7, 12, 14, "k", "w").box(6, 9, 9, 14, "k", "m")
@glyph("HYPERLINK")
def _(g): globe(g, 0, 0).art(6, 8, [" kkk  ", "k   k ", "k  kkk", " kkk k", "   k k", "    kk"])
@glyph("MARKASREAD")
def _(g): envelope(g, True, 6)
@glyph("MARKASUNREAD")
def _(g): envelope(g)
@glyph("NEWMAIL")
def _(g): envelope(g, False, 6) and star(g, 12, 3)
@glyph("NEWMAILMESSAGE")
def _(g): envelope(g, False, 6) and star(g, 3, 3)
@glyph("SENDMAIL")
def _(g): envelope(g, False, 6) and arrow_right(g, 6, 14, 2, "r")
@glyph("MOVETOFOLDER")
def _(g): folder(g) and arrow_down(g, 8, 0, 10, "r")
@glyph("NEW")
def _(g): page(g, lines=False)
@glyph("NEWFOLDER")
def _(g): folder(g) and star(g, 12, 3, "r")
@glyph("NEWNOTE")
def _(g): note(g) and star(g, 12, 3, "r")
@glyph("NOTE")
def _(g): note(g)
@glyph("NEWTASK")
def _(g): task(g) and star(g, 12, 3, "r")
@glyph("TASK")
def _(g): task(g)
@glyph("OPEN")
def _(g): folder(g, True)
@glyph("SAVE")
def _(g): floppy(g)
@glyph("SAVEALL")
def _(g): floppy(g, 0, 0, 10, 10) and floppy(g, 5, 5, 15, 15)
@glyph("PRINT")
def _(g): printer(g)
@glyph("PRINTERSETUP")
def _(g): printer(g).box(10, 10, 14, 14, "k", "r")
@glyph("PRINTPREVIEW")
def _(g): page(g, 1, 1, 11, 14) and magnifier(g, 9, 9)
@glyph("PROPERTIES")
def _(g): page(g, 2, 1, 13, 14, False) and [g.box(4, y, 6, y + 2, "k").hline(8, 11, y + 1, "d") for y in (3, 7, 11)]
@glyph("REDO")
def _(g): curved(g, False)
@glyph("UNDO")
def _(g): curved(g, True)
@glyph("REPEAT")
def _(g): circle_arrows(g, "b")
@glyph("REFRESH")
def _(g): circle_arrows(g, "g")
@glyph("RELOAD")
def _(g): page(g, 1, 1, 10, 14) and g.art(8, 6, [" kkk  ", "k   k ", "k  kkk", "    k ", "k     ", "k   k ",
                                                  " kkk  "])
@glyph("SORT")
def _(g): g.text(1, 1, "A").text(1, 10, "Z") and arrow_down(g, 11, 1, 14, "b")
@glyph("SPELLCHECK")
def _(g): g.text(0, 1, "A").text(4, 1, "B").text(8, 1, "C") and g.line(3, 11, 6, 14, "g").line(6, 14, 13, 7, "g")
@glyph("SYSTEMCLOSE")
def _(g): xmark(g, 4, 4, 11, 11)
@glyph("SYSTEMMAXIMIZE")
def _(g): g.box(3, 3, 12, 12, "k").hline(3, 12, 4, "k")
@glyph("SYSTEMMINIMIZE")
def _(g): g.fill(4, 11, 10, 12, "k")
@glyph("SYSTEMMOVE")
def _(g): g.hline(2, 13, 7, "k").vline(7, 2, 13, "k").line(2, 7, 4, 5, "k").line(2, 7, 4, 9, "k").line(
    13, 7, 11, 5, "k").line(13, 7, 11, 9, "k").line(7, 2, 5, 4, "k").line(7, 2, 9, 4, "k").line(7, 13, 5, 11, "k").line(
    7, 13, 9, 11, "k")
@glyph("SYSTEMRESTORE")
def _(g): g.box(5, 2, 13, 9, "k").hline(5, 13, 3, "k").box(2, 6, 10, 13, "k", "w").hline(2, 10, 7, "k")
@glyph("SYSTEMSIZE")
def _(g): g.line(3, 3, 12, 12, "k").hline(3, 6, 3, "k").vline(3, 3, 6, "k").hline(9, 12, 12, "k").vline(12, 9, 12, "k")

# The MDI child's window buttons, small enough for a 16 x 14 button.
for name, draw in {
    "MINIMIZE_SMALL": lambda g: g.fill(2, 7, 7, 8, "k"),
    "RESTORE_SMALL": lambda g: g.box(4, 0, 9, 4, "k").hline(4, 9, 1, "k").box(1, 3, 6, 7, "k", "s").hline(1, 6, 4, "k"),
    "CLOSE_SMALL": lambda g: xmark(g, 1, 1, 7, 7),
}.items():
    g = Glyph(10, 9)
    draw(g)
    GLYPHS[name] = g


def write_bmp(path, g):
    row_bytes = ((g.w * 4 + 31) // 32) * 4
    pixels = b""
    for y in range(g.h - 1, -1, -1):
        row = [INDEX[c] for c in g.px[y]] + [0] * (row_bytes * 2 - g.w)
        pixels += bytes((row[i] << 4) | row[i + 1] for i in range(0, row_bytes * 2, 2))
    palette = b"".join(bytes((b, gr, r, 0)) for _, (r, gr, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, g.w, g.h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(header) + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + palette + pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, g in GLYPHS.items():
        assert g.px[g.h - 1 if g.h <= 15 else 15][0] == ".", name + ": the key pixel must be background"
        write_bmp(os.path.join(here, name.lower() + ".bmp"), g)
    with open(os.path.join(here, "..", "menus98.rc"), "w") as f:
        f.write("// The animated menus' bitmaps (written by res/make_bitmaps.py).\n")
        for name in sorted(GLYPHS):
            f.write('%s BITMAP "res/%s.bmp"\n' % (name, name.lower()))


if __name__ == "__main__":
    main()
