#!/usr/bin/python3
# Writes pillow_lanczos.bin: Pillow's resize(LANCZOS) of a patterned picture
# to a few sizes, the reference of the rectangle resampler's tests.
# Run with /usr/bin/python3 (Debian's python3-pil). For each case: the source
# size, the target size (four little-endian 32-bit integers), then the target's
# R, G, B bytes row by row, top row first.
import struct
from PIL import Image

def pattern(w, h):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            # Sharp steps, but within 64 .. 191 so that the kernel's ringing
            # is never clipped between the two passes (whose order differs).
            r = 64 + ((x * x * 3 + y * 5) & 127)
            g = 64 + (((x * 11) ^ (y * 7)) & 127)
            b = 64 + (((x + y) * 9) & 127)
            px[x, y] = (r, g, b)
    return im

cases = [(64, 48, 16, 12), (64, 48, 27, 31), (20, 15, 50, 40), (90, 10, 30, 10)]
with open('pillow_lanczos.bin', 'wb') as f:
    for sw, sh, dw, dh in cases:
        out = pattern(sw, sh).resize((dw, dh), Image.LANCZOS)
        f.write(struct.pack('<4i', sw, sh, dw, dh))
        f.write(out.tobytes())
