#!/usr/bin/python3
"""Makes the BMP fixtures of the imaging tests and their reference pixels.

Run with Debian's /usr/bin/python3 (python3-pil) and ImageMagick installed:
    tests/imaging/data/bmp/make_fixtures.py

Every <name>.bmp gets <name>.rgb beside it: the picture decoded by an
independent decoder (Pillow, or ImageMagick where Pillow mis-reads the file),
as width x height RGB triples, top row first. Pictures that must be refused
have no .rgb file.
"""
import os
import struct
import subprocess
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 13, 7


def source():
    im = Image.new("RGBA", (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), (x * 19 % 256, y * 37 % 256, (x * y * 11) % 256, (x * 13 + y * 7) % 256))
    return im


def write(name, data):
    with open(os.path.join(HERE, name + ".bmp"), "wb") as f:
        f.write(data)


def reference_pillow(name):
    im = Image.open(os.path.join(HERE, name + ".bmp"))
    im.load()
    with open(os.path.join(HERE, name + ".rgb"), "wb") as f:
        f.write(im.convert("RGB").tobytes())


def reference_magick(name):
    out = subprocess.run(["convert", os.path.join(HERE, name + ".bmp"), "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    assert len(out) == W * H * 3, (name, len(out))
    with open(os.path.join(HERE, name + ".rgb"), "wb") as f:
        f.write(out)


def info_header(width, height, bits, compression, size_image, clr_used):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size_image, 0, 0,
                       clr_used, 0)


def file_header(total, off_bits):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, off_bits)


def bmp(header, tables, bits):
    off = 14 + len(header) + len(tables)
    return file_header(off + len(bits), off) + header + tables + bits


def rows_bottom_up(rows, row_size):
    return b"".join(r.ljust(row_size, b"\0") for r in reversed(rows))


def rle4_encode(indices, delta_row, delta_from, delta_len):
    """Encoded runs, absolute runs of even length, one delta over a stretch of zeros."""
    out = bytearray()
    for y in range(H - 1, -1, -1):  # stored rows, bottom first
        row = indices[y]
        x = 0
        while x < W:
            if y == delta_row and x == delta_from:
                out += bytes([0, 2, delta_len, 0])
                x += delta_len
                continue
            limit = delta_from if (y == delta_row and x < delta_from) else W
            n = 1
            while x + n < limit and row[x + n] == row[x] and n < 255:
                n += 1
            if n >= 2 or limit - x < 4:
                out += bytes([n, (row[x] << 4) | row[x]])
                x += n
                continue
            m = min(limit - x, 8) & ~1  # an even-sized absolute run
            if m < 4:
                out += bytes([1, row[x] << 4])
                x += 1
                continue
            packed = bytes((row[x + i] << 4) | row[x + i + 1] for i in range(0, m, 2))
            out += bytes([0, m]) + packed + (b"\0" if len(packed) % 2 else b"")
            x += m
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


def main():
    im = source()
    rgb = im.convert("RGB")
    # Pillow's writer: 1, 8, 24 and 32 bits (32 bits keep the alpha in the fourth byte).
    im.convert("1").save(os.path.join(HERE, "pal1.bmp"))
    rgb.convert("P", palette=Image.ADAPTIVE, colors=40).save(os.path.join(HERE, "pal8.bmp"))
    rgb.save(os.path.join(HERE, "rgb24.bmp"))
    im.save(os.path.join(HERE, "bgra32.bmp"))
    # ImageMagick's writer: 4 bits, run-length 8 bits, and the 12-byte core header.
    src = os.path.join(tempfile.gettempdir(), "vexo_fixture_src.png")
    im.save(src)
    subprocess.run(["convert", src, "-alpha", "off", "-colors", "12", "BMP3:" + os.path.join(HERE, "pal4.bmp")], check=True)
    subprocess.run(["convert", src, "-alpha", "off", "-colors", "16", "-type", "Palette", "-compress", "RLE",
                    "BMP3:" + os.path.join(HERE, "rle8.bmp")], check=True)
    subprocess.run(["convert", src, "-alpha", "off", "BMP2:" + os.path.join(HERE, "core24.bmp")], check=True)
    subprocess.run(["convert", src, "-alpha", "off", "-colors", "30", "BMP2:" + os.path.join(HERE, "core8.bmp")], check=True)
    # ImageMagick writes a 124-byte header by default: refused.
    subprocess.run(["convert", src, "BMP:" + os.path.join(HERE, "v5_refused.bmp")], check=True)

    pix = [[rgb.getpixel((x, y)) for x in range(W)] for y in range(H)]
    # 16 bits, 555 without masks and 565 with masks.
    def p555(c):
        return ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3)

    def p565(c):
        return ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)

    rs16 = ((W * 16 + 31) // 32) * 4
    rows = [b"".join(struct.pack("<H", p555(c)) for c in r) for r in pix]
    write("rgb555", bmp(info_header(W, H, 16, 0, rs16 * H, 0), b"", rows_bottom_up(rows, rs16)))
    rows = [b"".join(struct.pack("<H", p565(c)) for c in r) for r in pix]
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write("rgb565", bmp(info_header(W, H, 16, 3, rs16 * H, 0), masks, rows_bottom_up(rows, rs16)))
    # 32 bits with the standard masks, and a top-down 32-bit picture.
    rows = [b"".join(bytes([c[2], c[1], c[0], 0]) for c in r) for r in pix]
    masks = struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
    write("bitfields32", bmp(info_header(W, H, 32, 3, W * 4 * H, 0), masks, rows_bottom_up(rows, W * 4)))
    rows = [b"".join(bytes([c[2], c[1], c[0], (x * 3) & 255]) for x, c in enumerate(r)) for r in pix]
    write("topdown32", bmp(info_header(W, -H, 32, 0, W * 4 * H, 0), b"", b"".join(rows)))
    # Run-length 4 bits with a delta.
    pal = rgb.convert("P", palette=Image.ADAPTIVE, colors=16)
    palette = pal.getpalette()[:48]
    idx = [[pal.getpixel((x, y)) for x in range(W)] for y in range(H)]
    for x in range(4, 9):
        idx[2][x] = 0
    data = rle4_encode(idx, 2, 4, 5)
    table = b"".join(bytes([palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0]) for i in range(16))
    write("rle4", bmp(info_header(W, H, 4, 2, len(data), 16), table, data))

    for name in ["pal1", "pal8", "rgb24", "bgra32", "pal4", "rle8", "core24", "core8", "rgb555", "rgb565",
                 "bitfields32", "topdown32"]:
        reference_pillow(name)
    # Pillow mis-reads run-length deltas; ImageMagick decodes them as published.
    reference_magick("rle4")


if __name__ == "__main__":
    main()
