#!/usr/bin/python3
# Writes the small PNG fixtures of png_loader_test.cpp chunk by chunk, so that
# colour type, bit depth, palette and tRNS are exactly as named.
import struct, zlib, os

here = os.path.dirname(os.path.abspath(__file__))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

def png(name, w, h, depth, ctype, rows, plte=None, trns=None, interlace=0, raw=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    if plte is not None:
        out += chunk(b"PLTE", bytes(plte))
    if trns is not None:
        out += chunk(b"tRNS", bytes(trns))
    data = raw if raw is not None else b"".join(b"\x00" + bytes(r) for r in rows)
    out += chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b"")
    with open(os.path.join(here, name), "wb") as f:
        f.write(out)
    return out

png("g1.png", 3, 1, 1, 0, [[0xA0]])
png("g2.png", 4, 1, 2, 0, [[0x1B]])
png("g2_trns.png", 4, 1, 2, 0, [[0x1B]], trns=[0, 2])
png("g4.png", 3, 1, 4, 0, [[0x0F, 0x70]])
png("g8_trns.png", 4, 1, 8, 0, [[0, 128, 0, 255]], trns=[0, 0])
png("g16.png", 2, 1, 16, 0, [[0x12, 0x34, 0xAB, 0xCD]])
png("g16_trns.png", 2, 1, 16, 0, [[0x12, 0x34, 0x12, 0xFF]], trns=[0x12, 0x34])
png("ga8.png", 2, 1, 8, 4, [[10, 20, 200, 255]])
png("ga16.png", 1, 1, 16, 4, [[0x80, 0x01, 0x40, 0x02]])
png("rgb8.png", 2, 2, 8, 2, [[1, 2, 3, 4, 5, 6], [7, 8, 9, 250, 251, 252]])
png("rgb8_trns.png", 2, 1, 8, 2, [[1, 2, 3, 4, 5, 6]], trns=[0, 4, 0, 5, 0, 6])
png("rgb16_trns.png", 2, 1, 16, 2, [[1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7]], trns=[1, 2, 3, 4, 5, 6])
png("rgba8.png", 1, 1, 8, 6, [[10, 20, 30, 40]])
png("rgba16.png", 1, 1, 16, 6, [[10, 1, 20, 2, 30, 3, 40, 4]])
png("p8.png", 3, 1, 8, 3, [[0, 1, 5]], plte=[255, 0, 0, 0, 255, 0])
png("p1_trns.png", 9, 1, 1, 3, [[0xAA, 0x80]], plte=[10, 20, 30, 40, 50, 60], trns=[0])
png("p2.png", 5, 1, 2, 3, [[0x1B, 0xC0]], plte=[1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4])
png("p4_trns.png", 3, 1, 4, 3, [[0x12, 0x30]], plte=[0, 0, 0, 9, 9, 9, 8, 8, 8, 7, 7, 7], trns=[255, 128])
# The same 5 x 5 colour picture, plain and Adam7-interlaced.
pix = [[(x * 40, y * 50, x + y) for x in range(5)] for y in range(5)]
png("rgb8_5x5.png", 5, 5, 8, 2, [[c for p in r for c in p] for r in pix])
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
raw = b""
for x0, y0, dx, dy in passes:
    xs = list(range(x0, 5, dx))
    for y in range(y0, 5, dy):
        if xs:
            raw += b"\x00" + bytes(c for x in xs for c in pix[y][x])
png("rgb8_5x5_adam7.png", 5, 5, 8, 2, None, interlace=1, raw=raw)
good = open(os.path.join(here, "rgb8.png"), "rb").read()
with open(os.path.join(here, "truncated.png"), "wb") as f:
    f.write(good[:-20])
# Claims 100000 x 100000 pixels.
hdr = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0))
with open(os.path.join(here, "huge.png"), "wb") as f:
    f.write(hdr + chunk(b"IEND", b""))
