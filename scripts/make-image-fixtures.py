#!/usr/bin/python3
"""Writes the image fixtures of the decoder tests into tests/data/images/.

PNG files are written by hand here (every colour type, bit depths 2 to 16,
Adam7 interlacing, palettes with tRNS) so that they do not depend on the
encoder under test; JPEG, TIFF and WebP come from Pillow (python3-pil). The
files under hostile/ are damaged or lying on purpose.

The pixel values follow the formulas below; tests/rendering/ImageFixtures.h
computes the same values. Run from anywhere: python3 scripts/make-image-fixtures.py
"""
import gzip
import io
import os
import struct
import zlib

from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "images")
HOSTILE = os.path.join(OUT, "hostile")

# Lossless fixtures: 7 x 5 pixels.
W, H = 7, 5


def rgb(x, y):
    return (30 * x + 15, 45 * y + 20, 250 - 25 * x - 20 * y)


def alpha(x, y):
    return min(255, 40 * x + 55 * y)


def gray(x, y):
    return 10 + 30 * x + 8 * y


# Palette fixtures: index (x + y) % 4.
PALETTE = [(200, 100, 50), (10, 20, 30), (255, 255, 255), (0, 128, 255)]
PALETTE_ALPHA = [128, 255, 0, 64]

# Lossy fixtures: 32 x 32 pixels in four flat 16 x 16 quadrants
# (top left, top right, bottom left, bottom right).
LW = LH = 32
QUADRANT_RGB = [(220, 40, 40), (40, 200, 60), (50, 60, 210), (230, 230, 230)]
QUADRANT_ALPHA = [255, 128, 64, 255]
QUADRANT_GRAY = [30, 100, 170, 240]

LKZ_KEY = (0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210)


def quadrant(x, y):
    return (1 if x >= LW // 2 else 0) + (2 if y >= LH // 2 else 0)


# ---------------------------------------------------------------- PNG by hand

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_samples(samples, depth):
    """One row of samples packed at the bit depth, most significant bits first."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, depth, color_type, pixel, extra=b"", interlace=False, ihdr_size=None, idat=None):
    """pixel(x, y) gives the samples of one pixel as a tuple."""
    def rows(xs, ys):
        return b"".join(b"\x00" + pack_samples([s for x in xs for s in pixel(x, y)], depth) for y in ys)

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += rows(xs, ys)
    else:
        raw = rows(range(width), range(height))
    w, h = ihdr_size or (width, height)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 1 if interlace else 0)
    data = zlib.compress(raw, 9) if idat is None else idat(raw)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def png_fixtures():
    files = {}
    files["png_rgb.png"] = png(W, H, 8, 2, rgb)
    files["png_rgba.png"] = png(W, H, 8, 6, lambda x, y: rgb(x, y) + (alpha(x, y),))
    files["png_gray.png"] = png(W, H, 8, 0, lambda x, y: (gray(x, y),))
    files["png_gray_alpha.png"] = png(W, H, 8, 4, lambda x, y: (gray(x, y), alpha(x, y)))
    files["png_gray_4bit.png"] = png(W, H, 4, 0, lambda x, y: ((x + y * W) % 16,))
    plte = chunk(b"PLTE", bytes(c for entry in PALETTE for c in entry))
    trns = chunk(b"tRNS", bytes(PALETTE_ALPHA))
    files["png_palette_trns.png"] = png(W, H, 8, 3, lambda x, y: ((x + y) % 4,), extra=plte + trns)
    files["png_palette_2bit.png"] = png(W, H, 2, 3, lambda x, y: ((x + y) % 4,), extra=plte)
    files["png_rgb16.png"] = png(W, H, 16, 2, lambda x, y: tuple(c << 8 | 0xA5 for c in rgb(x, y)))
    files["png_rgba16.png"] = png(W, H, 16, 6,
                                  lambda x, y: tuple(c << 8 | 0x5A for c in rgb(x, y) + (alpha(x, y),)))
    key = rgb(3, 2)
    files["png_rgb_trns.png"] = png(W, H, 8, 2, rgb, extra=chunk(b"tRNS", struct.pack(">HHH", *key)))
    files["png_interlaced.png"] = png(W, H, 8, 6, lambda x, y: rgb(x, y) + (alpha(x, y),), interlace=True)
    return files


# ------------------------------------------------------------- other formats

def encode(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def lossless_image(mode):
    image = Image.new(mode, (W, H))
    for y in range(H):
        for x in range(W):
            if mode == "RGB":
                image.putpixel((x, y), rgb(x, y))
            else:
                image.putpixel((x, y), rgb(x, y) + (alpha(x, y),))
    return image


def quadrant_image(mode):
    image = Image.new(mode, (LW, LH))
    for y in range(LH):
        for x in range(LW):
            q = quadrant(x, y)
            if mode == "L":
                image.putpixel((x, y), QUADRANT_GRAY[q])
            elif mode == "RGB":
                image.putpixel((x, y), QUADRANT_RGB[q])
            else:
                image.putpixel((x, y), QUADRANT_RGB[q] + (QUADRANT_ALPHA[q],))
    return image


def xxtea_encrypt(v, key):
    mask, delta = 0xFFFFFFFF, 0x9E3779B9
    n = len(v)
    rounds, total, z = 6 + 52 // n, 0, v[n - 1]
    while rounds:
        total = (total + delta) & mask
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2) & mask) + ((y >> 3) ^ (z << 4) & mask)) & mask) ^ \
                 (((total ^ y) + (key[(p & 3) ^ e] ^ z)) & mask)
            v[p] = (v[p] + mx) & mask
            z = v[p]
        rounds -= 1
    return v


def lkz(payload, magic=b"LKZ!", version=2, kind=0, length=None):
    header = magic + struct.pack(">HHII", kind, version, 0, len(payload) if length is None else length)
    return header + zlib.compress(payload, 9)


def encipher_lkz(data, key):
    stream = xxtea_encrypt(list(range(1024)), key)
    out = bytearray(data)
    word = 0
    for at in range(12, len(out) - 3, 4):
        value = struct.unpack_from("<I", out, at)[0] ^ stream[word % 1024]
        struct.pack_into("<I", out, at, value)
        word += 1
    return bytes(out)


def tiff_gray(width, height, pixels, rows_per_strip=None, strip_offset=None):
    """A minimal little-endian TIFF: 8-bit grey, uncompressed, in strips of
    rows_per_strip rows (one strip by default) that follow the directory."""
    rows_per_strip = rows_per_strip or height
    strips = [pixels[at:at + rows_per_strip * width] for at in range(0, len(pixels), rows_per_strip * width)] or [b""]
    n = len(strips)
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8]), (259, 3, [1]), (262, 3, [1]),
               (273, 4, None), (277, 3, [1]), (278, 4, [rows_per_strip]), (279, 4, [len(s) for s in strips])]
    ifd_size = 2 + 12 * len(entries) + 4
    arrays_at = 8 + ifd_size  # offset and count arrays of more than one strip
    data_at = arrays_at + (8 * n if n > 1 else 0)
    offsets, at = [], data_at
    for strip in strips:
        offsets.append(at if strip_offset is None else strip_offset)
        at += len(strip)
    entries[5] = (273, 4, offsets)
    ifd, arrays = struct.pack("<H", len(entries)), b""
    for tag, kind, values in entries:
        if len(values) > 1:
            ifd += struct.pack("<HHII", tag, kind, len(values), arrays_at + len(arrays))
            arrays += struct.pack("<%dI" % len(values), *values)
        elif kind == 4:
            ifd += struct.pack("<HHII", tag, kind, 1, values[0])
        else:
            ifd += struct.pack("<HHIHH", tag, kind, 1, values[0], 0)
    ifd += struct.pack("<I", 0)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + arrays + b"".join(strips)


def jpeg_segment(data, marker):
    """Offset of the first segment with this marker (after SOI)."""
    at = 2
    while at + 4 <= len(data):
        assert data[at] == 0xFF
        if data[at + 1] == marker:
            return at
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    raise ValueError("marker not found")


class BitWriter:
    """Entropy-coded JPEG data: bits most significant first, 0xFF bytes stuffed."""

    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def bits(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def flush(self):
        while self.n:
            self.bits(1, 1)
        return bytes(self.out)


def many_scan_jpeg(width, height, scans):
    """A flat grey progressive JPEG written by hand: the DC scan, then a valid
    progression of scans - 1 single-coefficient AC scans that refines every
    coefficient in full (tests/rendering/GeneratedJpeg.h writes the same)."""
    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    def sos(ss, se, ah, al):
        return segment(0xDA, bytes([1, 1, 0, ss, se, (ah << 4) | al]))

    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    out = b"\xff\xd8" + segment(0xDB, bytes([0] + [1] * 64))
    out += segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    out += segment(0xC4, bytes([0x00, 1] + [0] * 15 + [0]))  # DC: category 0, code "0"
    out += segment(0xC4, bytes([0x10, 0, 0, 0, 15] + [0] * 12 + [r << 4 for r in range(15)]))  # EOB runs
    dc = BitWriter()
    dc.bits(0, blocks)
    out += sos(0, 0, 0, 0) + dc.flush()
    levels = [1] * 64
    spare = scans - 64
    for k in range(1, 64):
        extra = min(spare, 13)
        levels[k] += extra
        spare -= extra
    for k in range(1, 64):
        top = levels[k] - 1
        for ah, al in [(0, top)] + [(al + 1, al) for al in range(top - 1, -1, -1)]:
            data = BitWriter()
            left = blocks
            while left:
                run = min(left, 32767)
                r = run.bit_length() - 1
                data.bits(r, 4)
                data.bits(run - (1 << r), r)
                left -= run
            out += sos(k, k, ah, al) + data.flush()
    return out + b"\xff\xd9"


def main():
    os.makedirs(HOSTILE, exist_ok=True)
    files = png_fixtures()

    files["jpeg_rgb.jpg"] = encode(quadrant_image("RGB"), "JPEG", quality=95)
    files["jpeg_gray.jpg"] = encode(quadrant_image("L"), "JPEG", quality=95)
    files["jpeg_progressive.jpg"] = encode(quadrant_image("RGB"), "JPEG", quality=95, progressive=True)
    files["jpeg_500_scans.jpg"] = many_scan_jpeg(64, 64, 500)
    files["tiff_rgb.tif"] = encode(lossless_image("RGB"), "TIFF")
    gray_pixels = bytes(gray(x, y) for y in range(H) for x in range(W))
    files["tiff_gray_strips.tif"] = tiff_gray(W, H, gray_pixels, rows_per_strip=1)
    files["tiff_rgba_lzw.tif"] = encode(lossless_image("RGBA"), "TIFF", compression="tiff_lzw")
    files["webp_lossless.webp"] = encode(lossless_image("RGB"), "WEBP", lossless=True)
    files["webp_lossless_alpha.webp"] = encode(lossless_image("RGBA"), "WEBP", lossless=True, exact=True)
    files["webp_lossy.webp"] = encode(quadrant_image("RGB"), "WEBP", quality=95)
    files["webp_lossy_alpha.webp"] = encode(quadrant_image("RGBA"), "WEBP", quality=95)

    rgba = files["png_rgba.png"]
    files["png_rgba.png.gz"] = gzip.compress(rgba, 9, mtime=0)
    files["png_rgba.lkz"] = lkz(rgba)
    files["png_rgba_enciphered.lkz"] = encipher_lkz(lkz(rgba, magic=b"LKZp", version=0), LKZ_KEY)

    hostile = {}
    rgb_pixel = rgb
    hostile["png_side_too_long.png"] = png(W, H, 8, 2, rgb_pixel, ihdr_size=(16385, 1))
    hostile["png_too_many_pixels.png"] = png(W, H, 8, 2, rgb_pixel, ihdr_size=(16384, 4097))
    hostile["png_lying_size.png"] = png(W, H, 8, 2, rgb_pixel, ihdr_size=(4000, 4000))
    hostile["png_short_image_data.png"] = png(W, H, 8, 2, rgb_pixel, idat=lambda raw: zlib.compress(raw[:len(raw) // 2]))
    bad_crc = bytearray(files["png_rgb.png"])
    bad_crc[29] ^= 0xFF  # a byte of the IHDR checksum
    hostile["png_bad_checksum.png"] = bytes(bad_crc)

    jpeg = bytearray(files["jpeg_rgb.jpg"])
    sof = jpeg_segment(jpeg, 0xC0)
    wide = bytearray(jpeg)
    struct.pack_into(">H", wide, sof + 7, 20000)  # the width field
    hostile["jpeg_too_wide.jpg"] = bytes(wide)
    bogus = bytearray(jpeg)
    bogus[sof + 11] = 0x00  # sampling factors of the first component
    hostile["jpeg_bogus_sampling.jpg"] = bytes(bogus)

    # A progressive JPEG whose last scan is repeated until there are 600 scans.
    progressive = encode(quadrant_image("L").resize((8, 8)), "JPEG", quality=90, progressive=True)
    last_scan = progressive.rindex(b"\xff\xda")
    scan = progressive[last_scan:-2]
    count = progressive.count(b"\xff\xda")
    hostile["jpeg_600_scans.jpg"] = progressive[:-2] + scan * (600 - count) + b"\xff\xd9"

    # A scan cut short at a marker: libjpeg fills the rest with grey and warns. The
    # frame claims 8200 x 4097 pixels, so the grey would be a large image.
    cut = bytearray(files["jpeg_gray.jpg"])
    struct.pack_into(">HH", cut, jpeg_segment(cut, 0xC0) + 5, 4097, 8200)
    scan = cut.index(b"\xff\xda")
    scan_data = scan + 2 + struct.unpack(">H", cut[scan + 2:scan + 4])[0]
    hostile["jpeg_cut_scan.jpg"] = bytes(cut[:scan_data + 8]) + b"\xff\xd9"
    hostile["jpeg_progressive_cut.jpg"] = files["jpeg_progressive.jpg"][:len(files["jpeg_progressive.jpg"]) // 2] + b"\xff\xd9"

    hostile["tiff_side_too_long.tif"] = tiff_gray(16385, 1, bytes(16))
    hostile["tiff_strip_past_end.tif"] = tiff_gray(4, 4, bytes(16), strip_offset=100000)

    webp = bytearray(files["webp_lossless.webp"])
    webp[20] ^= 0xFF  # the lossless stream's signature byte
    hostile["webp_bad_signature.webp"] = bytes(webp)

    hostile["lkz_version3.lkz"] = lkz(rgba, version=3)
    hostile["lkz_lying_length.lkz"] = lkz(rgba, length=len(rgba) + 100)
    hostile["lkz_huge_length.lkz"] = lkz(rgba, length=0xFFFFFFFF)
    hostile["lkz_type1.lkz"] = lkz(rgba, kind=1)
    bad_gzip = bytearray(files["png_rgba.png.gz"])
    bad_gzip[-5] ^= 0xFF  # the stored checksum
    hostile["gzip_bad_checksum.gz"] = bytes(bad_gzip)

    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    for name, data in hostile.items():
        with open(os.path.join(HOSTILE, name), "wb") as f:
            f.write(data)
    print("wrote %d fixtures and %d hostile files" % (len(files), len(hostile)))


if __name__ == "__main__":
    main()
