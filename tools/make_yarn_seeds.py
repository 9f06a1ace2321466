#!/usr/bin/python3
"""Writes the seed corpus of the yarn-file fuzz target: yarn files of every
version and kind, with BMP, PNG and deflated picture blocks, and hand-over
streams. Run with Debian's /usr/bin/python3 (python3-pil):

    /usr/bin/python3 tools/make_yarn_seeds.py fuzz/corpus/yarn_file
"""
import io
import os
import struct
import sys
import zlib

from PIL import Image


def i32(v):
    return struct.pack('<i', v)


def u32(v):
    return struct.pack('<I', v)


def text(s):
    b = s.encode('cp1252')
    return i32(len(b)) + b


def extended(v):
    # 80-bit extended of a positive number: 64-bit mantissa with its integer
    # bit, then sign and exponent.
    import math
    m, e = math.frexp(v)  # v = m * 2^e, 0.5 <= m < 1
    mant = int(m * (1 << 64))
    return struct.pack('<QH', mant, 16383 + e - 1)


def pixels(w, h, seed):
    """Bottom-up rows of Lab pixels with alpha, as bytes."""
    out = bytearray()
    for y in range(h):
        for x in range(w):
            v = (seed * 7 + x * 13 + y * 29) & 0xFF
            out += bytes([v, 120 + (x % 16), 130 - (y % 16), 255 if (x + y) % 5 else 0])
    return bytes(out)


def bmp32(w, h, seed):
    data = pixels(w, h, seed)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    head = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


def png(w, h, seed):
    data = pixels(w, h, seed)
    # Byte 2 red, byte 1 green, byte 0 blue, byte 3 alpha; rows top-down.
    rows = [data[(h - 1 - y) * w * 4:(h - y) * w * 4] for y in range(h)]
    img = Image.new('RGBA', (w, h))
    img.putdata([(r[i + 2], r[i + 1], r[i], r[i + 3]) for r in rows for i in range(0, w * 4, 4)])
    b = io.BytesIO()
    img.save(b, 'PNG')
    return b.getvalue()


def raw_record(w, h, seed):
    return i32(1) + i32(w) + i32(h) + pixels(w, h, seed)


def block(v, w, h, seed, raw=False):
    if v < 5:
        return bmp32(w, h, seed)
    if v <= 13:
        return png(w, h, seed)
    rec = raw_record(w, h, seed)
    body = rec if raw else zlib.compress(rec, 9)
    return i32(len(body)) + body


def yarn_file(v, kind, hand_over=False, cut=False, colours=2):
    s = bytearray(b'\x0dFILFILEFORMAT' + bytes(10))
    s += bytes([v, 1])
    if v > 2:
        s += u32(0x804020)
    if v > 10:
        s += bytes([120, 128, 128])
    if v > 2:
        s += bmp32(4, 4, 1) + bmp32(6, 6, 2)
    if v >= 19:
        s += bytes([1 if hand_over else 0])
    if v > 7:
        s += text('MAT-1') + text('Cé') + text('Fil')
    s += bytes([kind, 0 if colours > 1 else 2])
    s += struct.pack('<f', 24.0) + i32(0)
    if v >= 20:
        s += i32(2)
    s += struct.pack('<f', 14.0) + i32(400) + i32(25) + i32(20)
    if v > 3:
        s += i32(7) + i32(0)
    s += i32(25)                                  # relief
    s += i32(2) + i32(60) + text('Laine') + i32(40) + text('Soie')
    s += struct.pack('<q', 60000)
    if v >= 7:
        s += i32(10) + i32(7) + i32(150) + i32(35)
    if v >= 10:
        s += i32(0) + i32(19)
    s += bytes([5, 3, 5])
    if v >= 9:
        s += bytes([1])
    s += bytes([colours])
    for c in range(colours):
        s += bytes([128, 120 + c, 60 + 50 * c, 1 + c])
        if v >= 18:
            s += text('Couleur %d' % c)
    s += i32(4)
    if v >= 2:
        s += i32(0)
    if v > 5:
        s += bytes([1])
    s += i32(0) * 4
    if v >= 15:
        for t in range(16):
            s += text('T%d' % t)
        s += bytes([0])
    if cut:
        return bytes(s)
    pv = 14 if kind in (7, 8) else v
    s += block(pv, 24, 20, 3, hand_over)
    if kind == 4:
        for c in range(colours):
            s += block(v, 12, 20, 10 + c, hand_over)
    if kind in (5, 6):
        s += block(v, 9, 20, 20, hand_over)
    if kind == 7:
        s += i32(2)
        for k in range(2):
            s += u32(0xFF808000 | (60 * k)) + i32(10 + k) + text('S%d' % k)
    if kind == 8:
        s += extended(10.0) + i32(2) + i32(4)
        s += i32(30) + i32(75) + i32(75) + i32(150) + i32(75) + i32(60)
        if v >= 21:
            s += u32(0xFF807860) + text('a') + u32(0xFF8078A0) + text('b')
    if v >= 17:
        s += i32(20)
    return bytes(s)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus/yarn_file'
    os.makedirs(out, exist_ok=True)
    seeds = {}
    for v in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21):
        seeds['v%02d_mouline' % v] = yarn_file(v, 0)
    for kind, name in enumerate(('mouline', 'chine', 'multico', 'imprime', 'jaspe', 'texture',
                                 'fancy', 'spacedye', 'slub')):
        seeds['v21_%s' % name] = yarn_file(21, kind)
    for v in (4, 13):
        seeds['v%02d_jaspe' % v] = yarn_file(v, 4)
        seeds['v%02d_texture' % v] = yarn_file(v, 5)
    seeds['v20_slub_grey'] = yarn_file(20, 8)
    seeds['v21_one_colour'] = yarn_file(21, 1, colours=1)
    seeds['handover_cut'] = yarn_file(21, 0, hand_over=True, cut=True)
    seeds['handover_raw'] = yarn_file(21, 0, hand_over=True)
    seeds['handover_raw_jaspe'] = yarn_file(21, 4, hand_over=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name + '.fil'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
