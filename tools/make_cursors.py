#!/usr/bin/python3
"""Draws the program's animated busy cursors and writes them as Windows
animated-cursor files (RIFF "ACON", frames as .cur files) into
resources/ANICURSOR/, plus the reader's test fixture
tests/imaging/data/anicursor/sample.ani.

Run with Debian's Python (it has Pillow):

    /usr/bin/python3 tools/make_cursors.py

The output is deterministic; commit the .ani files it writes.
"""

import io
import math
import os
import struct
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 32
SS = 4  # supersampling factor of the drawings

# ---------------------------------------------------------------------------
# File writers: .cur/.ico images and the RIFF "ACON" container
# ---------------------------------------------------------------------------


def and_mask(width, height, transparent):
    """1-bit AND mask rows, bottom-up, each padded to 4 bytes; bit set =
    transparent (transparent(x, y) -> bool)."""
    stride = ((width + 31) // 32) * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def info_header(width, height, bpp, clr_used, image_size):
    # BITMAPINFOHEADER with the doubled height of an icon image (XOR + AND).
    return struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bpp, 0, image_size, 0, 0,
                       clr_used, 0)


def bmp32_image(img, alpha_in_mask_only=False):
    """32-bit BGRA image with its AND mask. With alpha_in_mask_only the alpha
    bytes are all written as 0 (old-style files whose transparency is the
    mask)."""
    w, h = img.size
    px = img.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = px[x, y]
            xor += bytes((b, g, r, 0 if alpha_in_mask_only else a))
    mask = and_mask(w, h, lambda x, y: px[x, y][3] == 0)
    return info_header(w, h, 32, 0, len(xor) + len(mask)) + bytes(xor) + mask


def bmp_indexed_image(width, height, bpp, palette, index, transparent, write_clr_used=True):
    """Paletted image: index(x, y) -> palette index, transparent(x, y) -> bool."""
    stride = ((width * bpp + 31) // 32) * 4
    xor = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            v = index(x, y)
            bit = x * bpp
            row[bit // 8] |= v << (8 - bpp - bit % 8)
        xor += row
    pal = bytearray()
    count = len(palette) if write_clr_used else (1 << bpp)
    for i in range(count):
        r, g, b = palette[i] if i < len(palette) else (0, 0, 0)
        pal += bytes((b, g, r, 0))
    mask = and_mask(width, height, transparent)
    header = info_header(width, height, bpp, len(palette) if write_clr_used else 0,
                         len(xor) + len(mask))
    return header + bytes(pal) + bytes(xor) + mask


def png_image(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def icon_file(entries, kind=2):
    """A .cur (kind 2) or .ico (kind 1) file. entries: (width, height, hot
    spot or None, image bytes)."""
    head = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    dirs = b""
    data = b""
    for w, h, hot, payload in entries:
        if kind == 2:
            f1, f2 = hot
        else:
            f1, f2 = 1, 32  # planes, bit count
        dirs += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, f1, f2, len(payload),
                            offset + len(data))
        data += payload
    return head + dirs + data


def chunk(cid, data):
    assert len(cid) == 4
    out = cid + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        out += b"\0"
    return out


def ani_file(frames, jiffies, rates=None, seq=None, name=None):
    """frames: .cur/.ico files; jiffies: default display time (1/60 s)."""
    steps = len(seq) if seq is not None else len(frames)
    flags = 1 | (2 if seq is not None else 0)  # frames are icons; a sequence follows
    body = chunk(b"anih", struct.pack("<9I", 36, len(frames), steps, 0, 0, 0, 0, jiffies, flags))
    if name:
        info = b"INFO" + chunk(b"INAM", name.encode("ascii") + b"\0") + \
            chunk(b"IART", b"Vexo-Yarn\0")
        body = chunk(b"LIST", info) + body
    if rates is not None:
        assert len(rates) == steps
        body += chunk(b"rate", struct.pack("<%dI" % steps, *rates))
    if seq is not None:
        body += chunk(b"seq ", struct.pack("<%dI" % steps, *seq))
    body += chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", f) for f in frames))
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"ACON" + body


# ---------------------------------------------------------------------------
# Drawing helpers
# ---------------------------------------------------------------------------


def canvas():
    img = Image.new("RGBA", (SIZE * SS, SIZE * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def finish(img):
    """Down-samples a supersampled drawing with premultiplied alpha and drops
    nearly invisible fringes, so the AND mask and the alpha agree."""
    small = img.convert("RGBa").resize((SIZE, SIZE), Image.LANCZOS).convert("RGBA")
    px = small.load()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b, a = px[x, y]
            if a < 8:
                px[x, y] = (0, 0, 0, 0)
    return small


def s(v):
    return v * SS


def hsv(h, sat=0.85, val=1.0):
    h = (h % 1.0) * 6
    i = int(h)
    f = h - i
    p, q, t = val * (1 - sat), val * (1 - sat * f), val * (1 - sat * (1 - f))
    r, g, b = [(val, t, p), (q, val, p), (p, val, t), (p, q, val), (t, p, val), (val, p, q)][i % 6]
    return int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5)


def disc(d, cx, cy, r, fill, outline=None, width=1):
    d.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], fill=fill, outline=outline,
              width=max(1, int(s(width))) if outline else 0)


def arrow(d):
    # The pointer, its tip on pixel (1, 1).
    pts = [(1, 1), (1, 17), (5, 13.5), (8, 20), (10.5, 19), (7.6, 12.6), (12.5, 12.5)]
    d.polygon([(s(x), s(y)) for x, y in pts], fill=(255, 255, 255, 255))
    d.line([(s(x), s(y)) for x, y in pts + [pts[0]]], fill=(0, 0, 0, 255), width=s(1))


def wheel(d, cx, cy, r, turn, slices, gloss=True, smooth=False):
    if smooth:
        n = 72
        for i in range(n):
            a0 = 360.0 * i / n + turn
            d.pieslice([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], a0, a0 + 360.0 / n + 1,
                       fill=hsv(i / n) + (255,))
    else:
        for i in range(slices):
            a0 = 360.0 * i / slices + turn
            d.pieslice([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], a0, a0 + 360.0 / slices,
                       fill=hsv(i / slices) + (255,))
    d.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], outline=(40, 40, 40, 255),
              width=s(1))
    if gloss:
        d.ellipse([s(cx - r * 0.6), s(cy - r * 0.85), s(cx + r * 0.6), s(cy - r * 0.25)],
                  fill=(255, 255, 255, 70))


def dot_ring(d, cx, cy, radius, dot, count, lit, colour, trail=4):
    for i in range(count):
        a = 2 * math.pi * i / count - math.pi / 2
        age = (lit - i) % count
        k = max(0.0, 1.0 - age / float(trail)) if age < trail else 0.0
        c = tuple(int(25 + (cc - 25) * (0.3 + 0.7 * k)) for cc in colour)
        disc(d, cx + radius * math.cos(a), cy + radius * math.sin(a), dot * (0.7 + 0.3 * k),
             c + (int(120 + 135 * k),), outline=(0, 0, 0, 160), width=0.5)


def swirl(d, cx, cy, turn, arms, coloured):
    for arm in range(arms):
        base = turn + 2 * math.pi * arm / arms
        steps = 14
        for k in range(steps):
            t = k / float(steps - 1)
            a = base + t * 2.6
            r = 2 + t * 12
            if coloured:
                col = hsv(arm / float(arms) + t * 0.25)
            else:
                g = int(60 + 140 * t)
                col = (g // 3, g // 2, g)
            disc(d, cx + r * math.cos(a), cy + r * math.sin(a), 0.8 + 1.6 * t, col + (255,))


def spokes(d, cx, cy, count, lit):
    for i in range(count):
        a = 2 * math.pi * i / count - math.pi / 2
        age = (lit - i) % count
        g = int(40 + 180 * min(1.0, age / float(count - 1)))
        alpha = int(255 - 150 * min(1.0, age / float(count - 1)))
        x0, y0 = cx + 6 * math.cos(a), cy + 6 * math.sin(a)
        x1, y1 = cx + 13 * math.cos(a), cy + 13 * math.sin(a)
        d.line([s(x0), s(y0), s(x1), s(y1)], fill=(g, g, g, alpha), width=s(3))
        disc(d, x0, y0, 1.5, (g, g, g, alpha))
        disc(d, x1, y1, 1.5, (g, g, g, alpha))


# ---------------------------------------------------------------------------
# The nine cursors
# ---------------------------------------------------------------------------

CENTRE = (16, 16)
TIP = (1, 1)


def cur32(img, hot):
    return icon_file([(SIZE, SIZE, hot, bmp32_image(img))])


def curpng(img, hot):
    return icon_file([(SIZE, SIZE, hot, png_image(img))])


def make_macosxbusy():
    frames = []
    for f in range(8):
        img, d = canvas()
        wheel(d, 16, 16, 13, f * 45.0, 8)
        frames.append(cur32(finish(img), CENTRE))
    return ani_file(frames, 5, name="MACOSXBUSY")


def make_bgbusy():
    frames = []
    for f in range(10):
        img, d = canvas()
        arrow(d)
        dot_ring(d, 23, 23, 6, 1.6, 10, f, (30, 110, 230), trail=5)
        frames.append(cur32(finish(img), TIP))
    return ani_file(frames, 5, rates=[5] * 10, name="BGBUSY")


def make_workinbg():
    frames = []
    for f in range(8):
        img, d = canvas()
        arrow(d)
        wheel(d, 23, 23, 7, f * 45.0, 8, gloss=False)
        frames.append(cur32(finish(img), TIP))
    return ani_file(frames, 6, name="WORKINBG")


# The hourglass is pixel art in a small palette: 8-bit frames with an AND mask.
HG_PALETTE = [(0, 0, 0), (120, 78, 36), (225, 236, 245), (214, 178, 96), (255, 255, 255)]


def hourglass_index(x, y, level):
    """Palette index of the hourglass at (x, y) for a sand level 0..5, or None
    where the cursor is transparent."""
    if 6 <= x <= 25 and (y in (3, 4) or y in (27, 28)):
        return 1  # wooden caps
    if y in (2, 5, 26, 29) and 6 <= x <= 25:
        return 0
    if x in (5, 26) and 2 <= y <= 29:
        return 0
    if not 6 <= y <= 25:
        return None
    # Glass: half-width narrows from 8 at the caps to 1 at the waist.
    half = 1 + abs(y - 15.5) * 7.0 / 9.5
    dx = abs(x - 15.5)
    if dx > half + 1:
        return None
    if dx > half:
        return 0
    top_sand_from = 8 + level * 1.4   # the top bulb empties
    bottom_sand_from = 25 - level * 1.6  # the bottom bulb fills
    if y < 15.5 and y >= top_sand_from:
        return 3
    if y > 15.5 and y >= bottom_sand_from:
        return 3
    if level < 5 and 15 <= x <= 16 and 15 <= y <= 24:
        return 3  # the falling stream
    return 2


def make_busy():
    frames = []
    for level in range(6):
        def index(x, y, level=level):
            v = hourglass_index(x, y, level)
            return 0 if v is None else v

        def clear(x, y, level=level):
            return hourglass_index(x, y, level) is None

        img = bmp_indexed_image(SIZE, SIZE, 8, HG_PALETTE, index, clear)
        frames.append(icon_file([(SIZE, SIZE, CENTRE, img)]))
    seq = [0, 1, 2, 3, 4, 5, 5]
    rates = [8, 8, 8, 8, 8, 8, 20]
    return ani_file(frames, 8, rates=rates, seq=seq, name="BUSY")


def make_busyswirl():
    frames = []
    for f in range(12):
        img, d = canvas()
        swirl(d, 16, 16, f * math.pi / 6, 3, coloured=False)
        frames.append(curpng(finish(img), CENTRE))
    return ani_file(frames, 4, name="BUSYSWIRL")


def make_swirl():
    frames = []
    for f in range(12):
        img, d = canvas()
        swirl(d, 16, 16, f * math.pi / 6, 4, coloured=True)
        frames.append(curpng(finish(img), CENTRE))
    return ani_file(frames, 4, name="SWIRL")


def make_workinbgaqua():
    frames = []
    for f in range(12):
        img, d = canvas()
        arrow(d)
        dot_ring(d, 23, 23, 6.5, 1.5, 12, f, (40, 200, 230), trail=6)
        frames.append(curpng(finish(img), TIP))
    return ani_file(frames, 5, name="WORKINBGAQUA")


def make_macnew():
    frames = []
    for f in range(12):
        img, d = canvas()
        spokes(d, 16, 16, 12, f)
        frames.append(curpng(finish(img), CENTRE))
    return ani_file(frames, 5, name="MACNEW")


def make_macbusynew():
    frames = []
    for f in range(10):
        img, d = canvas()
        wheel(d, 16, 16, 13, f * 36.0, 0, smooth=True)
        frames.append(cur32(finish(img), CENTRE))
    # Eases in: the first turn is slower.
    rates = [8, 6, 5, 4, 4, 4, 4, 4, 4, 4]
    return ani_file(frames, 4, rates=rates, seq=list(range(10)), name="MACBUSYNEW")


CURSORS = [
    ("MACOSXBUSY", make_macosxbusy),
    ("BGBUSY", make_bgbusy),
    ("WORKINBG", make_workinbg),
    ("BUSY", make_busy),
    ("BUSYSWIRL", make_busyswirl),
    ("SWIRL", make_swirl),
    ("WORKINBGAQUA", make_workinbgaqua),
    ("MACNEW", make_macnew),
    ("MACBUSYNEW", make_macbusynew),
]

# ---------------------------------------------------------------------------
# The reader's test fixture: small frames of every kind with known pixels
# ---------------------------------------------------------------------------


def make_sample():
    frames = []
    # 0: 32-bit, 32x32, hot spot (3, 5); columns 0..3 transparent.
    img = Image.new("RGBA", (32, 32))
    px = img.load()
    for y in range(32):
        for x in range(32):
            px[x, y] = (0, 0, 0, 0) if x < 4 else (x * 8, y * 8, 128, 255 - y)
    frames.append(icon_file([(32, 32, (3, 5), bmp32_image(img))]))
    # 1: 8-bit, 16x16, four colours, hot spot (7, 8); columns 0..7 transparent.
    pal = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
    frames.append(icon_file([(16, 16, (7, 8), bmp_indexed_image(
        16, 16, 8, pal, lambda x, y: 0 if x < 8 else (x + y) % 4, lambda x, y: x < 8))]))
    # 2: PNG, 24x24, hot spot (23, 1).
    img = Image.new("RGBA", (24, 24))
    px = img.load()
    for y in range(24):
        for x in range(24):
            px[x, y] = (255, x * 10, y * 10, 200 if x % 2 == 0 else 255)
    frames.append(icon_file([(24, 24, (23, 1), png_image(img))]))
    # 3: two images, 16x16 first, 32x32 1-bit checker second (hot spot (16, 16));
    # row 31 transparent. The colour table is implied (biClrUsed 0).
    small = bmp_indexed_image(16, 16, 1, [(0, 0, 0), (255, 255, 255)], lambda x, y: 1,
                              lambda x, y: False)
    big = bmp_indexed_image(32, 32, 1, [(0, 0, 0), (255, 255, 255)],
                            lambda x, y: 0 if y == 31 else (x // 4 + y // 4) % 2,
                            lambda x, y: y == 31, write_clr_used=False)
    frames.append(icon_file([(16, 16, (1, 1), small), (32, 32, (16, 16), big)]))
    # 4: 32-bit 8x8 whose alpha bytes are all 0: the AND mask is the
    # transparency (the diagonal), hot spot (2, 2).
    img = Image.new("RGBA", (8, 8))
    px = img.load()
    for y in range(8):
        for x in range(8):
            px[x, y] = (0, 0, 0, 0) if x == y else (10, 20, 30, 255)
    frames.append(icon_file([(8, 8, (2, 2), bmp32_image(img, alpha_in_mask_only=True))]))
    # 5: an icon (no hot spot stored), 4-bit 16x16, sixteen greys by column.
    pal = [(i * 17, i * 17, i * 17) for i in range(16)]
    frames.append(icon_file([(16, 16, None, bmp_indexed_image(
        16, 16, 4, pal, lambda x, y: x, lambda x, y: False))], kind=1))
    seq = [0, 1, 2, 1, 3, 4, 5]
    rates = [5, 10, 15, 20, 25, 30, 35]
    return ani_file(frames, 7, rates=rates, seq=seq, name="SAMPLE")


def main():
    out = os.path.join(ROOT, "resources", "ANICURSOR")
    os.makedirs(out, exist_ok=True)
    for name, make in CURSORS:
        with open(os.path.join(out, name + ".ani"), "wb") as f:
            f.write(make())
    fixtures = os.path.join(ROOT, "tests", "imaging", "data", "anicursor")
    os.makedirs(fixtures, exist_ok=True)
    with open(os.path.join(fixtures, "sample.ani"), "wb") as f:
        f.write(make_sample())
    return 0


if __name__ == "__main__":
    sys.exit(main())
