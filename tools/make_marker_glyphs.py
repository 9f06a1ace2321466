#!/usr/bin/python3
"""Draws the 16 x 16 glyphs of the marker layers' commands into
resources/BITMAP, one per command hint (upper case, no spaces, as the glyph
list finds them), and the glyphs of the marker, rectangle and region layers.
The background is magenta, the colour of the bottom-left pixel, which the
glyph list takes as transparent. Run with Debian's python3 (Pillow)."""
import os
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "BITMAP")
KEY = (255, 0, 255)
INK = (20, 20, 20)
BLUE = (40, 90, 190)
RED = (200, 30, 30)
GREEN = (30, 140, 40)
GREY = (150, 150, 150)
WHITE = (255, 255, 255)
YELLOW = (240, 200, 40)


def glyph():
    img = Image.new("RGB", (16, 16), KEY)
    return img, ImageDraw.Draw(img)


def node(d, x, y, c=BLUE):
    d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=c)


def point():
    img, d = glyph()
    d.line([(8, 3), (8, 13)], fill=INK)
    d.line([(3, 8), (13, 8)], fill=INK)
    node(d, 8, 8, RED)
    return img


def line():
    img, d = glyph()
    d.line([(2, 13), (7, 5), (13, 9)], fill=INK)
    for p in [(2, 13), (7, 5), (13, 9)]:
        node(d, *p)
    return img


def polygon():
    img, d = glyph()
    pts = [(2, 6), (8, 2), (14, 7), (11, 14), (4, 13)]
    d.polygon(pts, outline=INK)
    for p in pts:
        node(d, *p)
    return img


def rectangle():
    img, d = glyph()
    d.rectangle([2, 4, 13, 12], outline=INK)
    node(d, 2, 4)
    node(d, 13, 12)
    return img


def vector():
    img, d = glyph()
    d.line([(2, 13), (13, 2)], fill=INK)
    d.polygon([(13, 2), (8, 3), (12, 7)], fill=INK)
    return img


def circle():
    img, d = glyph()
    d.ellipse([2, 2, 13, 13], outline=INK)
    node(d, 8, 8, RED)
    return img


def ellipse():
    img, d = glyph()
    d.ellipse([1, 4, 14, 11], outline=INK)
    return img


def ratioellipse():
    img, d = glyph()
    d.ellipse([1, 4, 14, 11], outline=INK)
    d.rectangle([1, 4, 14, 11], outline=GREY)
    return img


def lockadd():
    img, d = glyph()
    d.rectangle([3, 8, 12, 14], fill=YELLOW, outline=INK)
    d.arc([4, 2, 11, 11], 180, 360, fill=INK)
    d.line([(4, 6), (4, 8)], fill=INK)
    d.line([(11, 6), (11, 8)], fill=INK)
    return img


def smoothness(more):
    img, d = glyph()
    if more:
        d.arc([1, 3, 14, 20], 200, 340, fill=INK)
        d.line([(11, 1), (11, 5)], fill=GREEN)
        d.line([(9, 3), (13, 3)], fill=GREEN)
    else:
        d.line([(1, 12), (5, 5), (10, 5), (14, 12)], fill=INK)
        d.line([(9, 2), (13, 2)], fill=RED)
    return img


def freehand():
    img, d = glyph()
    d.line([(1, 12), (3, 9), (5, 11), (7, 7), (9, 9), (11, 4)], fill=INK)
    d.polygon([(11, 4), (14, 1), (15, 2), (12, 5)], fill=YELLOW, outline=INK)
    return img


def dragobject():
    img, d = glyph()
    d.rectangle([2, 2, 10, 10], fill=WHITE, outline=INK)
    d.line([(8, 13), (14, 13)], fill=BLUE)
    d.line([(13, 8), (13, 14)], fill=BLUE)
    d.polygon([(12, 11), (15, 13), (12, 15)], fill=BLUE)
    return img


def onenode():
    img, d = glyph()
    d.line([(2, 12), (8, 4), (14, 12)], fill=INK)
    node(d, 8, 4, RED)
    d.line([(5, 8), (6, 8)], fill=GREEN)
    node(d, 5, 8, GREEN)
    return img


def movenode():
    img, d = glyph()
    d.line([(2, 12), (8, 4), (14, 12)], fill=INK)
    node(d, 8, 4, RED)
    d.line([(8, 8), (8, 14)], fill=BLUE)
    d.polygon([(6, 12), (8, 15), (10, 12)], fill=BLUE)
    return img


def rotateobject():
    img, d = glyph()
    d.arc([2, 2, 13, 13], 30, 300, fill=INK)
    d.polygon([(11, 1), (14, 4), (10, 5)], fill=INK)
    return img


def deletenode():
    img, d = glyph()
    d.line([(2, 12), (8, 4), (14, 12)], fill=INK)
    d.line([(5, 1), (11, 7)], fill=RED)
    d.line([(11, 1), (5, 7)], fill=RED)
    return img


def deleteobject():
    img, d = glyph()
    d.rectangle([2, 4, 11, 13], outline=INK)
    d.line([(7, 2), (14, 9)], fill=RED, width=2)
    d.line([(14, 2), (7, 9)], fill=RED, width=2)
    return img


def shownumbers():
    img, d = glyph()
    d.text((1, 2), "12", fill=INK)
    return img


def shownodes():
    img, d = glyph()
    d.line([(2, 12), (8, 4), (14, 12)], fill=GREY)
    for p in [(2, 12), (8, 4), (14, 12)]:
        d.rectangle([p[0] - 1, p[1] - 1, p[0] + 1, p[1] + 1], outline=INK, fill=WHITE)
    return img


def flip(horizontal):
    img, d = glyph()
    if horizontal:
        d.polygon([(1, 12), (6, 4), (6, 12)], fill=BLUE)
        d.polygon([(14, 12), (9, 4), (9, 12)], outline=INK)
        d.line([(7, 1), (7, 14)], fill=GREY)
    else:
        d.polygon([(3, 1), (12, 6), (3, 6)], fill=BLUE)
        d.polygon([(3, 14), (12, 9), (3, 9)], outline=INK)
        d.line([(1, 7), (14, 7)], fill=GREY)
    return img


def order(front, whole):
    img, d = glyph()
    back, top = ([1, 1, 9, 9], [6, 6, 14, 14])
    if front:
        d.rectangle(back, fill=WHITE, outline=GREY)
        d.rectangle(top, fill=BLUE, outline=INK)
    else:
        d.rectangle(top, fill=WHITE, outline=GREY)
        d.rectangle(back, fill=BLUE, outline=INK)
    if not whole:
        d.rectangle([12, 0, 15, 3], fill=YELLOW)
    return img


def group(together):
    img, d = glyph()
    d.rectangle([2, 2, 7, 7], fill=BLUE, outline=INK)
    d.ellipse([8, 8, 13, 13], fill=GREEN, outline=INK)
    if together:
        d.rectangle([0, 0, 15, 15], outline=INK)
    else:
        d.line([(0, 15), (15, 0)], fill=RED)
    return img


def cut():
    img, d = glyph()
    d.ellipse([1, 10, 6, 15], outline=INK)
    d.ellipse([9, 10, 14, 15], outline=INK)
    d.line([(5, 10), (11, 1)], fill=INK)
    d.line([(10, 10), (4, 1)], fill=INK)
    return img


def copy():
    img, d = glyph()
    d.rectangle([1, 1, 9, 11], fill=WHITE, outline=INK)
    d.rectangle([6, 4, 14, 14], fill=WHITE, outline=INK)
    return img


def paste():
    img, d = glyph()
    d.rectangle([2, 3, 12, 14], fill=(190, 140, 80), outline=INK)
    d.rectangle([5, 1, 9, 4], fill=GREY, outline=INK)
    d.rectangle([7, 7, 14, 15], fill=WHITE, outline=INK)
    return img


def clear():
    img, d = glyph()
    d.polygon([(2, 12), (9, 5), (14, 10), (10, 14), (4, 14)], fill=(230, 140, 160), outline=INK)
    d.line([(6, 9), (11, 14)], fill=INK)
    return img


def selectall():
    img, d = glyph()
    for x in range(1, 15, 2):
        d.point((x, 1), fill=INK)
        d.point((x, 14), fill=INK)
    for y in range(1, 15, 2):
        d.point((1, y), fill=INK)
        d.point((14, y), fill=INK)
    d.rectangle([4, 4, 11, 11], fill=BLUE)
    return img


def properties():
    img, d = glyph()
    d.rectangle([1, 1, 14, 14], fill=WHITE, outline=INK)
    for y in (4, 7, 10):
        d.line([(3, y), (6, y)], fill=BLUE)
        d.line([(8, y), (12, y)], fill=INK)
    return img


def marker():
    img, d = glyph()
    d.line([(1, 14), (6, 6), (14, 9)], fill=(0, 200, 0))
    node(d, 6, 6, RED)
    d.line([(6, 1), (6, 4)], fill=INK)
    d.line([(6, 8), (6, 11)], fill=INK)
    d.line([(1, 6), (4, 6)], fill=INK)
    d.line([(8, 6), (11, 6)], fill=INK)
    return img


def region():
    img, d = glyph()
    pts = [(2, 4), (9, 1), (14, 6), (12, 14), (3, 12)]
    d.polygon(pts, fill=(170, 200, 240))
    for i, p in enumerate(pts):
        q = pts[(i + 1) % len(pts)]
        d.line([p, q], fill=INK if i % 2 else WHITE)
    return img


GLYPHS = {
    "LOCKADD": lockadd, "POINT": point, "LINE": line, "POLYGON": polygon, "RECTANGLE": rectangle,
    "VECTOR": vector, "CIRCLE": circle, "ELLIPSE": ellipse, "RATIOELLIPSE": ratioellipse,
    "INCREASESMOOTHNESS": lambda: smoothness(True), "DECREASESMOOTHNESS": lambda: smoothness(False),
    "FREEHANDDRAW": freehand, "DRAGOBJECT": dragobject, "ONENODE": onenode, "MOVENODE": movenode,
    "ROTATEOBJECT": rotateobject, "DELETENODE": deletenode, "DELETEOBJECT": deleteobject,
    "SHOWNUMBERS": shownumbers, "SHOWNODES": shownodes,
    "FLIPHORIZONTAL": lambda: flip(True), "FLIPVERTICAL": lambda: flip(False),
    "BRINGTOFRONT": lambda: order(True, True), "SENDTOBACK": lambda: order(False, True),
    "BRINGFORWARD": lambda: order(True, False), "SENDBACKWARD": lambda: order(False, False),
    "GROUP": lambda: group(True), "UNGROUP": lambda: group(False),
    "CUT": cut, "COPY": copy, "PASTE": paste, "CLEAR": clear, "SELECTALL": selectall,
    "PROPERTIES": properties, "MARKER": marker, "REGION": region,
}

os.makedirs(OUT, exist_ok=True)
for name, draw in GLYPHS.items():
    img = draw()
    img.putpixel((0, 15), KEY)  # the transparent colour stays at the bottom-left
    img.save(os.path.join(OUT, name + ".png"), optimize=True)
