#!/usr/bin/python3
"""Draws the cursors of the zoomable view as 32 x 32 pictures with alpha,
white fill and black outline, hot spot in the middle of each:
resources/CURSOR/C_Z_IN.png and C_Z_OUT.png (a magnifier with + or -, the
middle of the lens at the picture's middle), 252.png (an open hand) and
253.png (a closed hand) for moving the image, 315.png and 316.png (zoom in
and out while a rectangle is dragged). Run with Debian's python3
(Pillow)."""
import os
from PIL import Image, ImageDraw

SIZE, SCALE = 32, 8  # drawn eight times larger, then reduced for smooth edges
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "CURSOR")


def canvas():
    big = SIZE * SCALE
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(v):
    return v * SCALE


def magnifier(sign):
    img, d = canvas()
    cx = cy = 16  # the lens centre is the hot spot
    r = 8
    # handle, outlined then filled
    d.line([s(cx + 5.5), s(cy + 5.5), s(cx + 13), s(cy + 13)], fill=(0, 0, 0, 255), width=s(5))
    d.line([s(cx + 6), s(cy + 6), s(cx + 12.5), s(cy + 12.5)], fill=(255, 255, 255, 255), width=s(3))
    d.ellipse([s(cx - r - 1.2), s(cy - r - 1.2), s(cx + r + 1.2), s(cy + r + 1.2)], fill=(0, 0, 0, 255))
    d.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], fill=(255, 255, 255, 255))
    d.rectangle([s(cx - 4.5), s(cy - 1), s(cx + 4.5), s(cy + 1)], fill=(0, 0, 0, 255))
    if sign == "+":
        d.rectangle([s(cx - 1), s(cy - 4.5), s(cx + 1), s(cy + 4.5)], fill=(0, 0, 0, 255))
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def rounded(draw, box, grow, fill):
    x0, y0, x1, y1 = box
    r = (min(x1 - x0, y1 - y0) / 2 + grow) * SCALE
    draw.rounded_rectangle([(x0 - grow) * SCALE, (y0 - grow) * SCALE,
                            (x1 + grow) * SCALE, (y1 + grow) * SCALE], radius=r, fill=fill)


def hand(boxes):
    img, d = canvas()
    for box in boxes:
        rounded(d, box, 1.1, (0, 0, 0, 255))
        rounded(d, box, 0.0, (255, 255, 255, 255))
    return img.resize((SIZE, SIZE), Image.LANCZOS)


# The hands are a little wider than the yarn strip's, with spread fingers.
palm = (9, 13, 24, 27)
open_hand = [(2, 11, 10, 15.5), palm, (9, 3, 12.2, 16), (12.8, 1.5, 16, 16), (16.6, 2.5, 19.8, 16),
             (20.4, 5, 23.6, 17)]
closed_hand = [palm, (9, 10, 12.2, 16), (12.8, 9, 16, 16), (16.6, 9, 19.8, 16), (20.4, 10, 23.6, 17),
               (6, 14, 12, 18.5)]

os.makedirs(OUT, exist_ok=True)
magnifier("+").save(os.path.join(OUT, "C_Z_IN.png"), optimize=True)
magnifier("-").save(os.path.join(OUT, "C_Z_OUT.png"), optimize=True)
hand(open_hand).save(os.path.join(OUT, "252.png"), optimize=True)
hand(closed_hand).save(os.path.join(OUT, "253.png"), optimize=True)
# The zoom cursors while a zoom rectangle is dragged (numbers 315 and 316).
magnifier("+").save(os.path.join(OUT, "315.png"), optimize=True)
magnifier("-").save(os.path.join(OUT, "316.png"), optimize=True)
