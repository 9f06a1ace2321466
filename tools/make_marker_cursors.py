#!/usr/bin/python3
"""Draws the marker layer's cursors as 32 x 32 pictures with alpha, white
fill and black outline, hot spot in the middle of each:
resources/CURSOR/CUR_EDITPOINT.png (a small square node over a cross, for
moving and inserting nodes) and CUR_ROTATE.png (a turning arrow around a
dot, for rotating objects). Run with Debian's python3 (Pillow)."""
import math
import os
from PIL import Image, ImageDraw

SIZE, SCALE = 32, 8
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "CURSOR")
BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)


def s(v):
    return v * SCALE


def canvas():
    big = SIZE * SCALE
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def edit_point():
    img, d = canvas()
    c = 16
    for width, colour in ((4, BLACK), (2, WHITE)):
        d.line([s(c - 12), s(c), s(c + 12), s(c)], fill=colour, width=s(width))
        d.line([s(c), s(c - 12), s(c), s(c + 12)], fill=colour, width=s(width))
    d.rectangle([s(c - 4.5), s(c - 4.5), s(c + 4.5), s(c + 4.5)], fill=BLACK)
    d.rectangle([s(c - 3), s(c - 3), s(c + 3), s(c + 3)], fill=WHITE)
    d.rectangle([s(c - 1), s(c - 1), s(c + 1), s(c + 1)], fill=BLACK)
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def rotate():
    img, d = canvas()
    c, r = 16, 10
    box = [s(c - r), s(c - r), s(c + r), s(c + r)]
    d.arc(box, 200, 500, fill=BLACK, width=s(5))
    d.arc([s(c - r + 1), s(c - r + 1), s(c + r - 1), s(c + r - 1)], 202, 498, fill=WHITE, width=s(3))
    # the arrow head at the end of the arc (140 degrees, clockwise on screen)
    a = math.radians(140)
    ex, ey = c + r * math.cos(a), c + r * math.sin(a)
    tip = [(ex - 5.5, ey + 1.0), (ex + 2.5, ey + 6.5), (ex + 3.5, ey - 3.5)]
    d.polygon([(s(x), s(y)) for x, y in tip], fill=BLACK)
    inner = [(ex - 3.0, ey + 1.0), (ex + 2.0, ey + 4.3), (ex + 2.6, ey - 1.8)]
    d.polygon([(s(x), s(y)) for x, y in inner], fill=WHITE)
    d.ellipse([s(c - 2.5), s(c - 2.5), s(c + 2.5), s(c + 2.5)], fill=BLACK)
    d.ellipse([s(c - 1.2), s(c - 1.2), s(c + 1.2), s(c + 1.2)], fill=WHITE)
    return img.resize((SIZE, SIZE), Image.LANCZOS)


os.makedirs(OUT, exist_ok=True)
edit_point().save(os.path.join(OUT, "CUR_EDITPOINT.png"), optimize=True)
rotate().save(os.path.join(OUT, "CUR_ROTATE.png"), optimize=True)
