#!/usr/bin/python3
"""Draws the two hand cursors of the yarn view (resources/CURSOR/161.png, an
open hand, and 162.png, the hand holding) as 32 x 32 pictures with alpha:
white fill, black outline. Run with Debian's python3 (Pillow)."""
import os
from PIL import Image, ImageDraw

SIZE, SCALE = 32, 8  # drawn eight times larger, then reduced for smooth edges
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "CURSOR")


def rounded(draw, box, grow, fill):
    x0, y0, x1, y1 = box
    r = (min(x1 - x0, y1 - y0) / 2 + grow) * SCALE
    draw.rounded_rectangle([(x0 - grow) * SCALE, (y0 - grow) * SCALE,
                            (x1 + grow) * SCALE, (y1 + grow) * SCALE], radius=r, fill=fill)


def hand(boxes):
    # Each part is outlined and filled in turn, so the fingers keep their
    # outlines where they lie over the palm.
    big = SIZE * SCALE
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    for box in boxes:
        rounded(draw, box, 1.1, (0, 0, 0, 255))
        rounded(draw, box, 0.0, (255, 255, 255, 255))
    return img.resize((SIZE, SIZE), Image.LANCZOS)


palm = (9, 14, 23, 27)
fingers_open = [(9, 5, 12, 17), (12.5, 3, 15.5, 17), (16, 4, 19, 17), (19.5, 6, 22.5, 18)]
thumb_open = [(3, 12.5, 11, 16.5)]
fingers_closed = [(9, 11, 12, 17), (12.5, 10, 15.5, 17), (16, 10, 19, 17), (19.5, 11, 22.5, 18)]
thumb_closed = [(6, 15, 12, 19)]

os.makedirs(OUT, exist_ok=True)
hand(thumb_open + [palm] + fingers_open).save(os.path.join(OUT, "161.png"), optimize=True)
hand([palm] + fingers_closed + thumb_closed).save(os.path.join(OUT, "162.png"), optimize=True)
