#!/usr/bin/python3
"""Draws the 16 x 16 glyphs of the layer toolbar and menus into
resources/BITMAP: LAYER.png (stacked sheets), ACTIVE.png (a pointer over a
sheet) and VISIBLE.png (an eye). The background is magenta, the colour of the
bottom-left pixel, which the glyph list takes as transparent. Run with
Debian's python3 (Pillow)."""
import os
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "BITMAP")
KEY = (255, 0, 255)


def glyph():
    img = Image.new("RGB", (16, 16), KEY)
    return img, ImageDraw.Draw(img)


def layer():
    img, d = glyph()
    # three sheets seen from above, the lowest drawn first
    for cy, fill in [(11, (150, 150, 150)), (8, (110, 160, 220)), (5, (60, 120, 200))]:
        d.polygon([(0, cy), (7, cy - 3), (14, cy), (7, cy + 3)], fill=fill, outline=(30, 30, 30))
    return img


def active():
    img, d = glyph()
    d.rectangle([1, 3, 11, 12], fill=(255, 255, 255), outline=(60, 60, 60))
    d.polygon([(7, 5), (7, 15), (9, 13), (11, 15), (12, 14), (10, 12), (13, 12)], fill=(0, 0, 0))
    return img


def visible():
    img, d = glyph()
    d.ellipse([1, 4, 14, 11], fill=(255, 255, 255), outline=(30, 30, 30))
    d.ellipse([5, 5, 10, 10], fill=(40, 90, 170))
    d.ellipse([7, 7, 8, 8], fill=(0, 0, 0))
    return img


os.makedirs(OUT, exist_ok=True)
layer().save(os.path.join(OUT, "LAYER.png"), optimize=True)
active().save(os.path.join(OUT, "ACTIVE.png"), optimize=True)
visible().save(os.path.join(OUT, "VISIBLE.png"), optimize=True)
