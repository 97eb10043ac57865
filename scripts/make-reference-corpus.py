#!/usr/bin/python3
"""Writes the reference corpus of the raster formats (PNG, JPEG, TIFF, WebP,
TGA) into tests/data/corpus/<format>/.

Each file is made by a reference writer (Pillow, ImageMagick, cjpeg, cwebp,
optipng, tiffcp) or by the small writers below, which follow the formats'
own descriptions. Beside it, <file>.rgba holds its reference decode: raw
RGBA8, straight alpha, top row first, made by a decoder that is not the
engine (Pillow, ImageMagick or dwebp); a decode larger than 64 KiB is kept
gzip-compressed as <file>.rgba.gz. Where the engine must refuse a file, no
decode is written. Every lossless reference decode is checked here against
the pixels the file was written from.

MANIFEST.tsv lists each file: width, height, the largest per-channel
difference allowed (or "refuse"), the row order the engine gives ("top", or
"bottom" for TGA, which keeps its rows bottom first whatever the origin),
the alpha the engine reports ("straight" or "premultiplied") and what wrote
and decoded the reference. tests/rendering/ImageCorpusTest.cpp reads it.

Needs python3-pil, imagemagick, webp, optipng, libtiff-tools and
libjpeg-turbo-progs (scripts/install-deps.sh). Run from anywhere:
/usr/bin/python3 scripts/make-reference-corpus.py
"""
import gzip
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

import PIL
from PIL import Image, TiffImagePlugin

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus")
FORMATS = ["png", "jpeg", "tiff", "webp", "tga"]
# Reference decodes above this size are stored gzip-compressed.
LARGE_DECODE = 64 * 1024

TMP = tempfile.mkdtemp(prefix="lark-corpus-")


def tool_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True)
    version = out.stdout.strip().split(":")[-1]
    return ".".join(version.split("-")[0].split("+")[0].split(".")[:2]) if version else "?"


PILLOW = "Pillow " + ".".join(PIL.__version__.split(".")[:2])
MAGICK = "ImageMagick " + tool_version("imagemagick-6.q16")
CWEBP = "cwebp " + tool_version("webp")
DWEBP = "dwebp " + tool_version("webp")
OPTIPNG = "optipng " + tool_version("optipng")
CJPEG = "cjpeg " + tool_version("libjpeg-turbo-progs")
TIFFCP = "tiffcp " + tool_version("libtiff-tools")
BY_HAND = "written from the format description"


# ------------------------------------------------------------------- pictures

def noise(x, y, seed):
    v = (x * 73856093) ^ (y * 19349663) ^ (seed * 83492791)
    v = (v * 2654435761) & 0xFFFFFFFF
    return (v >> 13) & 0xFF


def picture(w, h, seed=0, smooth=False):
    """RGBA pixels, rows top first: gradients, a band of flat colour, noise,
    and alpha from fully transparent to opaque."""
    pixels = []
    for y in range(h):
        for x in range(w):
            r = (x * 255) // max(1, w - 1)
            g = (y * 255) // max(1, h - 1)
            b = (128 + 40 * seed + 7 * x - 5 * y) % 256
            if not smooth:
                n = noise(x, y, seed)
                r = (r + (n & 0x1F)) % 256
                b = b ^ (n >> 3)
            if y == h // 2:
                r, g, b = 255, 0, 0
            a = 255
            if x < w // 3:
                a = (x * 97 + y * 41 + seed) % 256
            if x == 0:
                a = 0 if y % 2 else 255
            pixels.append((r, g, b, a))
    return pixels


def flat(pixels):
    return bytes(c for p in pixels for c in p)


def to_image(pixels, w, h, mode="RGBA"):
    image = Image.frombytes("RGBA", (w, h), flat(pixels))
    if mode == "RGBA":
        return image
    if mode == "LA":
        grey = [((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) // 1000, p[3]) for p in pixels]
        image = Image.new("LA", (w, h))
        image.putdata(grey)
        return image
    return image.convert(mode)


# ----------------------------------------------------------- reference decodes

def pil_rgba(data):
    """Pillow's decode of the bytes as straight RGBA8, rows top first."""
    image = Image.open(io.BytesIO(data))
    image.load()
    if image.mode in ("I", "I;16", "I;16B", "I;16L"):
        # 16-bit grey: scaled to 8 bits as readers round.
        values = list(image.getdata())
        trns = image.info.get("transparency")
        out = bytearray()
        for v in values:
            g = (v * 255 + 32767) // 65535
            out += bytes((g, g, g, 0 if trns is not None and v == trns else 255))
        return bytes(out), image.size
    return image.convert("RGBA").tobytes(), image.size


def magick_rgba(path):
    """ImageMagick's decode at 16 bits a sample, each narrowed to its high byte."""
    out = subprocess.run(["convert", path, "-depth", "16", "-endian", "MSB", "RGBA:-"], check=True,
                         capture_output=True).stdout
    return bytes(out[i] for i in range(0, len(out), 2))


def dwebp_rgba(path):
    pam = os.path.join(TMP, "out.pam")
    subprocess.run(["dwebp", path, "-pam", "-o", pam], check=True, capture_output=True)
    with open(pam, "rb") as f:
        data = f.read()
    header, _, body = data.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    assert fields[b"DEPTH"] == b"4" and fields[b"TUPLTYPE"] == b"RGB_ALPHA", fields
    return body


def near(a, b, tolerance):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check_lossless(name, decoded, expected, tolerance=0):
    """A reference decode of a lossless file must give the pixels it was written from."""
    if near(decoded, expected, tolerance):
        return
    for i, (x, y) in enumerate(zip(decoded, expected)):
        if abs(x - y) > tolerance:
            raise SystemExit(f"{name}: reference decode differs at byte {i} (pixel {i // 4}): "
                             f"{decoded[i - i % 4:i - i % 4 + 4]} against {expected[i - i % 4:i - i % 4 + 4]}")
    raise SystemExit(f"{name}: reference decode of {len(decoded)} bytes, expected {len(expected)}")


# ---------------------------------------------------------------- the manifest

entries = {fmt: [] for fmt in FORMATS}


def add(fmt, name, data, w, h, decode, tolerance, source, rows="top", alpha="straight"):
    """Writes one file and its reference decode (None: the engine refuses it)."""
    folder = os.path.join(ROOT, fmt)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    if decode is None:
        tolerance = "refuse"
    else:
        assert len(decode) == w * h * 4, (name, len(decode), w, h)
        if len(decode) > LARGE_DECODE:
            with open(os.path.join(folder, name + ".rgba.gz"), "wb") as f:
                f.write(gzip.compress(decode, 9, mtime=0))
        else:
            with open(os.path.join(folder, name + ".rgba"), "wb") as f:
                f.write(decode)
    entries[fmt].append((name, w, h, tolerance, rows, alpha, source))


def write_manifests():
    for fmt, rows in entries.items():
        with open(os.path.join(ROOT, fmt, "MANIFEST.tsv"), "w") as f:
            f.write("file\twidth\theight\ttolerance\trows\talpha\tsource\n")
            for row in rows:
                f.write("\t".join(str(v) for v in row) + "\n")


def tmp_path(name):
    return os.path.join(TMP, name)


def run(*command):
    subprocess.run(command, check=True, capture_output=True)


def saved(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


# ------------------------------------------------------------------------ PNG

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_samples(samples, depth):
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


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_filter(kind, row, previous, bpp):
    out = bytearray()
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = previous[i] if previous else 0
        c = previous[i - bpp] if previous and i >= bpp else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((v - predictor) & 0xFF)
    return bytes([kind]) + bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def png_by_hand(w, h, depth, color_type, sample, interlace=False, extra=b""):
    """A PNG written from the format description; sample(x, y) gives a pixel's
    samples. Rows cycle through the five filters."""
    bpp = max(1, CHANNELS[color_type] * depth // 8)
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs, ys = range(x0, w, dx), range(y0, h, dy)
        if not len(xs) or not len(ys):
            continue
        previous = None
        for n, y in enumerate(ys):
            row = pack_samples([s for x in xs for s in sample(x, y)], depth)
            raw += png_filter((n + y) % 5, row, previous, bpp)
            previous = row
    ihdr = struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 1 if interlace else 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def grey_of(p):
    return (p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) // 1000


def make_png():
    w, h = 13, 9
    pixels = picture(w, h, 1)
    at = lambda x, y: pixels[y * w + x]

    def expected(fn):
        return bytes(c for y in range(h) for x in range(w) for c in fn(x, y))

    cases = []  # name, depth, colour type, sample, expected pixel, extra chunks, interlace
    for depth in (1, 2, 4, 8, 16):
        top = (1 << depth) - 1
        level = lambda x, y, top=top: (grey_of(at(x, y)) * top + 127) // 255
        eight = lambda v, top=top, depth=depth: v * 255 // top if depth <= 8 else v >> 8
        cases.append((f"grey_{depth}.png", depth, 0, lambda x, y, l=level: (l(x, y),),
                      lambda x, y, l=level, e=eight: (e(l(x, y)),) * 3 + (255,), b"", False))
    # Grey with a transparent level: libpng compares the full-depth sample.
    for depth, step in ((2, 1), (8, 5), (16, 1400)):
        top = (1 << depth) - 1
        level = lambda x, y, top=top, step=step: ((x * 3 + y) * step) % (top + 1)
        key = level(2, 1)
        eight = lambda v, top=top, depth=depth: v * 255 // top if depth <= 8 else v >> 8
        cases.append((f"grey_{depth}_trns.png", depth, 0, lambda x, y, l=level: (l(x, y),),
                      lambda x, y, l=level, e=eight, k=key: (e(l(x, y)),) * 3 + (0 if l(x, y) == k else 255,),
                      png_chunk(b"tRNS", struct.pack(">H", key)), False))
    for depth in (8, 16):
        wide = (lambda v: v * 257) if depth == 16 else (lambda v: v)
        cases.append((f"rgb_{depth}.png", depth, 2, lambda x, y, s=wide: tuple(s(c) for c in at(x, y)[:3]),
                      lambda x, y: at(x, y)[:3] + (255,), b"", False))
        cases.append((f"rgba_{depth}.png", depth, 6, lambda x, y, s=wide: tuple(s(c) for c in at(x, y)),
                      lambda x, y: at(x, y), b"", False))
        cases.append((f"grey_alpha_{depth}.png", depth, 4,
                       lambda x, y, s=wide: (s(grey_of(at(x, y))), s(at(x, y)[3])),
                       lambda x, y: (grey_of(at(x, y)),) * 3 + (at(x, y)[3],), b"", False))
    # RGB with a transparent colour, at 16 bits differing only in the low byte from its neighbours.
    key = at(4, 3)[:3]
    cases.append(("rgb_8_trns.png", 8, 2, lambda x, y: at(x, y)[:3],
                  lambda x, y: at(x, y)[:3] + (0 if at(x, y)[:3] == key else 255,),
                  png_chunk(b"tRNS", struct.pack(">HHH", *key)), False))
    key16 = tuple(c * 257 for c in key)
    low = lambda x, y: tuple(c * 257 + (1 if (x, y) == (5, 3) else 0) for c in at(x, y)[:3])
    cases.append(("rgb_16_trns.png", 16, 2, low,
                  lambda x, y: at(x, y)[:3] + (0 if low(x, y) == key16 else 255,),
                  png_chunk(b"tRNS", struct.pack(">HHH", *key16)), False))
    # Palettes of every depth, with and without transparency.
    palette = [(noise(i, 0, 9), noise(i, 1, 9), noise(i, 2, 9)) for i in range(256)]
    alphas = [(i * 53) % 256 for i in range(256)]
    for depth in (1, 2, 4, 8):
        size = 1 << depth
        index = lambda x, y, size=size: (x * 5 + y * 3) % size
        plte = png_chunk(b"PLTE", bytes(c for p in palette[:size] for c in p))
        cases.append((f"palette_{depth}.png", depth, 3, lambda x, y, i=index: (i(x, y),),
                      lambda x, y, i=index: palette[i(x, y)] + (255,), plte, False))
        # A tRNS shorter than the palette leaves the other entries opaque.
        trns = png_chunk(b"tRNS", bytes(alphas[:max(1, size // 2)]))
        cases.append((f"palette_{depth}_trns.png", depth, 3, lambda x, y, i=index: (i(x, y),),
                      lambda x, y, i=index, n=max(1, size // 2): palette[i(x, y)] + (
                          alphas[i(x, y)] if i(x, y) < n else 255,), plte + trns, False))
    base = list(cases)
    for name, depth, ctype, sample, want, extra, _ in base:
        if name in ("grey_1.png", "grey_4.png", "rgb_8.png", "rgba_8.png", "rgba_16.png", "grey_alpha_8.png",
                    "palette_2_trns.png", "palette_8.png", "grey_16.png"):
            cases.append((name.replace(".png", "_interlaced.png"), depth, ctype, sample, want, extra, True))

    for name, depth, ctype, sample, want, extra, interlace in cases:
        for size in ((w, h),) + (((7, 5), (33, 17)) if name in ("rgba_8.png", "palette_4_trns.png") else ()):
            sw, sh = size
            file_name = name if size == (w, h) else name.replace(".png", f"_{sw}x{sh}.png")
            if size != (w, h):
                small = picture(sw, sh, 2)
                sample_s = {"rgba_8.png": lambda x, y: small[y * sw + x]}.get(name)
                if sample_s is None:
                    sample_s = sample
                want_s = (lambda x, y: small[y * sw + x]) if name == "rgba_8.png" else want
            else:
                sample_s, want_s = sample, want
            data = png_by_hand(sw, sh, depth, ctype, sample_s, interlace, extra)
            path = tmp_path(file_name)
            with open(path, "wb") as f:
                f.write(data)
            exact = bytes(c for y in range(sh) for x in range(sw) for c in want_s(x, y))
            # Pillow reads 16-bit colour and low-depth grey keys in ways of its own; ImageMagick reads those.
            if depth == 16 or (ctype == 0 and extra):
                decoded, source = magick_rgba(path), f"{BY_HAND}; {MAGICK}"
            else:
                decoded, source = pil_rgba(data)[0], f"{BY_HAND}; {PILLOW}"
            check_lossless(file_name, decoded, exact)
            has_alpha = ctype in (4, 6) or bool(extra and b"tRNS" in extra)
            # The engine premultiplies what it decodes to RGBA (grey with alpha stays LA88, straight).
            premultiplied = has_alpha and ctype != 4 and not (ctype == 0 and has_alpha)
            add("png", file_name, data, sw, sh, decoded, 1 if premultiplied else 0, source,
                alpha="premultiplied" if premultiplied else "straight")

    # Pillow's own writer, and optipng's output of pictures that compress far.
    image = to_image(pixels, w, h)
    for mode, name in (("RGBA", "pillow_rgba.png"), ("RGB", "pillow_rgb.png"), ("L", "pillow_grey.png"),
                       ("LA", "pillow_grey_alpha.png"), ("1", "pillow_bilevel.png")):
        data = saved(to_image(pixels, w, h, mode), "PNG", optimize=True)
        decoded = pil_rgba(data)[0]
        premultiplied = mode == "RGBA"
        add("png", name, data, w, h, decoded, 1 if premultiplied else 0, f"{PILLOW}; {PILLOW}",
            alpha="premultiplied" if premultiplied else "straight")
    palette_image = image.convert("RGB").quantize(16)
    data = saved(palette_image, "PNG", bits=4)
    add("png", "pillow_palette_4.png", data, w, h, pil_rgba(data)[0], 0, f"{PILLOW}; {PILLOW}")

    far = [
        # 1024 x 1024 at one bit: a few hundred bytes, which inflate 1300 times over.
        ("far_grey_1_1024x1024.png", 1024, 1024, "1", lambda x, y: 255 if (500 <= y < 524 or x == 700) else 0),
        ("far_2bit_1000x700.png", 1000, 700, "L", lambda x, y: 85 * (2 * (y >= 350) + (x >= 500))),
        ("far_palette_4_640x480.png", 640, 480, "P", lambda x, y: (x // 160) + 4 * (y // 240)),
    ]
    for name, fw, fh, mode, value in far:
        if mode == "P":
            src = Image.new("P", (fw, fh))
            src.putpalette([c for i in range(16) for c in (i * 16, 255 - i * 16, (i * 40) % 256)])
        else:
            src = Image.new("L", (fw, fh))
        src.putdata([value(x, y) for y in range(fh) for x in range(fw)])
        if mode == "1":
            src = src.convert("1", dither=Image.Dither.NONE)
        path = tmp_path(name)
        src.save(path, "PNG")
        run("optipng", "-quiet", "-o7", "-strip", "all", path)
        with open(path, "rb") as f:
            data = f.read()
        decoded = pil_rgba(data)[0]
        check_lossless(name, decoded, src.convert("RGBA").tobytes())
        add("png", name, data, fw, fh, decoded, 0, f"{PILLOW} and {OPTIPNG}; {PILLOW}")


# ----------------------------------------------------------------------- JPEG

def make_jpeg():
    def cmyk_rgb(data):
        return data  # Pillow's decode converts CMYK to RGB already

    for (w, h) in ((33, 17),):
        pixels = picture(w, h, 3, smooth=True)
        rgb = to_image(pixels, w, h, "RGB")
        cases = [
            ("baseline_420.jpg", saved(rgb, "JPEG", quality=90), PILLOW),
            ("baseline_444.jpg", saved(rgb, "JPEG", quality=95, subsampling=0), PILLOW),
            ("baseline_422.jpg", saved(rgb, "JPEG", quality=85, subsampling=1), PILLOW),
            ("progressive.jpg", saved(rgb, "JPEG", quality=90, progressive=True), PILLOW),
            ("optimised.jpg", saved(rgb, "JPEG", quality=75, optimize=True), PILLOW),
            ("grey.jpg", saved(rgb.convert("L"), "JPEG", quality=90), PILLOW),
            ("grey_progressive.jpg", saved(rgb.convert("L"), "JPEG", quality=90, progressive=True), PILLOW),
            ("cmyk.jpg", saved(rgb.convert("CMYK"), "JPEG", quality=90), PILLOW),
        ]
        exif = Image.Exif()
        exif[0x0112] = 6
        cases.append(("exif_orientation_6.jpg", saved(rgb, "JPEG", quality=90, exif=exif.tobytes()),
                      PILLOW + " (orientation tag 6, not applied)"))
        ppm = tmp_path("in.ppm")
        rgb.save(ppm)
        for name, options in (("arithmetic.jpg", ["-arithmetic"]), ("restart_422.jpg", ["-restart", "1", "-sample", "2x1"]),
                              ("progressive_cjpeg.jpg", ["-progressive", "-sample", "1x1"])):
            out = tmp_path(name)
            run("cjpeg", "-quality", "88", *options, "-outfile", out, ppm)
            with open(out, "rb") as f:
                cases.append((name, f.read(), CJPEG))
        png = tmp_path("in.png")
        rgb.save(png)
        out = tmp_path("cmyk_magick.jpg")
        run("convert", png, "-colorspace", "CMYK", "-quality", "90", out)
        with open(out, "rb") as f:
            cases.append(("cmyk_magick.jpg", f.read(), MAGICK))
        for name, data, writer in cases:
            decoded = pil_rgba(data)[0]
            add("jpeg", name, data, w, h, decoded, 2, f"{writer}; {PILLOW}")


# ----------------------------------------------------------------------- TIFF

def make_tiff():
    w, h = 13, 9
    pixels = picture(w, h, 4)
    rgba = to_image(pixels, w, h)

    def tiff(image, compression, **options):
        return saved(image, "TIFF", compression=compression, **options)

    cases = []
    for compression in ("raw", "tiff_lzw", "tiff_adobe_deflate", "packbits", "lzma", "zstd"):
        cases.append((f"rgb_{compression}.tif", tiff(rgba.convert("RGB"), compression), 0))
        cases.append((f"rgba_{compression}.tif", tiff(rgba, compression), 1))
    cases.append(("rgb_jpeg.tif", tiff(rgba.convert("RGB"), "jpeg"), 3))
    cases.append(("rgb_webp.tif", tiff(rgba.convert("RGB"), "webp"), 3))
    cases.append(("grey_lzw.tif", tiff(rgba.convert("L"), "tiff_lzw"), 0))
    cases.append(("grey_alpha_deflate.tif", tiff(to_image(pixels, w, h, "LA"), "tiff_adobe_deflate"), 1))
    cases.append(("palette_packbits.tif", tiff(rgba.convert("RGB").quantize(32), "packbits"), 0))
    cases.append(("cmyk_lzw.tif", tiff(rgba.convert("CMYK"), "tiff_lzw"), 1))
    bilevel = rgba.convert("L").point(lambda v: 255 if v > 110 else 0).convert("1")
    for compression in ("raw", "packbits", "tiff_ccitt", "group3", "group4"):
        cases.append((f"bilevel_{compression}.tif", tiff(bilevel, compression), 0))
    grey16 = Image.new("I;16", (w, h))
    grey16.putdata([(grey_of(p) * 257 + (x * 31) % 200) for p, x in zip(pixels, range(w * h))])
    cases.append(("grey_16_deflate.tif", tiff(grey16, "tiff_adobe_deflate"), 1))
    # Tiles and separate planes, by tiffcp.
    base = tmp_path("base.tif")
    rgba.save(base, compression="raw")
    for name, options in (("rgba_tiled_lzw.tif", ["-t", "-w", "16", "-l", "16", "-c", "lzw"]),
                          ("rgba_planar_deflate.tif", ["-p", "separate", "-c", "zip"]),
                          ("rgba_tiled_planar.tif", ["-t", "-w", "16", "-l", "16", "-p", "separate"]),
                          ("rgba_strips_of_2.tif", ["-r", "2", "-c", "packbits"])):
        out = tmp_path(name)
        run("tiffcp", *options, base, out)
        with open(out, "rb") as f:
            cases.append((name, f.read(), 1))
    for name, data, tolerance in cases:
        decoded = pil_rgba(data)[0]
        writer = TIFFCP if name in ("rgba_tiled_lzw.tif", "rgba_planar_deflate.tif", "rgba_tiled_planar.tif",
                                    "rgba_strips_of_2.tif") else PILLOW
        add("tiff", name, data, w, h, decoded, tolerance, f"{writer}; {PILLOW}", alpha="premultiplied")
    # Floating-point samples: refused.
    floats = Image.new("F", (w, h))
    floats.putdata([grey_of(p) / 255.0 for p in pixels])
    add("tiff", "grey_float.tif", tiff(floats, "raw"), w, h, None, None, PILLOW, alpha="premultiplied")


# ----------------------------------------------------------------------- WebP

def make_webp():
    for (w, h) in ((33, 17),):
        pixels = picture(w, h, 5, smooth=True)
        png = tmp_path("in.png")
        to_image(pixels, w, h).save(png)
        png_rgb = tmp_path("in_rgb.png")
        to_image(pixels, w, h, "RGB").save(png_rgb)
        cases = [
            ("lossy.webp", ["-q", "80"], png_rgb, 2),
            ("lossy_alpha.webp", ["-q", "80", "-alpha_q", "100"], png, 2),
            ("lossy_alpha_filtered.webp", ["-q", "70", "-alpha_q", "50", "-alpha_filter", "best"], png, 2),
            ("lossless.webp", ["-lossless"], png_rgb, 0),
            ("lossless_alpha.webp", ["-lossless", "-exact"], png, 0),
        ]
        for name, options, source, tolerance in cases:
            out = tmp_path(name)
            run("cwebp", "-quiet", *options, source, "-o", out)
            with open(out, "rb") as f:
                data = f.read()
            decoded = dwebp_rgba(out)
            if tolerance == 0:
                with open(source, "rb") as f:
                    check_lossless(name, decoded, Image.open(f).convert("RGBA").tobytes())
            add("webp", name, data, w, h, decoded, tolerance, f"{CWEBP}; {DWEBP}")
        data = saved(to_image(pixels, w, h), "WEBP", lossless=True, exact=True)
        add("webp", "pillow_lossless_alpha.webp", data, w, h, dwebp_rgba_bytes(data), 0, f"{PILLOW}; {DWEBP}")
        data = saved(to_image(pixels, w, h), "WEBP", quality=60)
        add("webp", "pillow_lossy_alpha.webp", data, w, h, dwebp_rgba_bytes(data), 2, f"{PILLOW}; {DWEBP}")


def dwebp_rgba_bytes(data):
    path = tmp_path("in.webp")
    with open(path, "wb") as f:
        f.write(data)
    return dwebp_rgba(path)


# ------------------------------------------------------------------------ TGA

def tga_header(image_type, w, h, depth, descriptor, image_id=b"", cmap=None):
    """cmap: (first index, entry count, entry bits, entry bytes) or None."""
    first, count, bits, table = cmap if cmap else (0, 0, 0, b"")
    return (struct.pack("<BBBHHBHHHHBB", len(image_id), 1 if cmap else 0, image_type, first, count, bits,
                        0, 0, w, h, depth, descriptor) + image_id + table)


def tga_rle(pixels, bpp, across_rows, w):
    """Run-length packets of the pixel bytes: runs of 2 or more repeat, the rest raw."""
    out = bytearray()
    chunks = [pixels[i:i + w] for i in range(0, len(pixels), w)] if not across_rows else [pixels]
    for row in chunks:
        i = 0
        while i < len(row):
            run_length = 1
            while i + run_length < len(row) and run_length < 128 and row[i + run_length] == row[i]:
                run_length += 1
            if run_length >= 2:
                out.append(0x80 | (run_length - 1))
                out += row[i]
                i += run_length
                continue
            start = i
            while i < len(row) and i - start < 128 and not (i + 1 < len(row) and row[i + 1] == row[i]):
                i += 1
            if i == start:
                i += 1
            out.append(i - start - 1)
            out += b"".join(row[start:i])
    return bytes(out)


def word16(p, alpha_bit):
    r, g, b = p[0] >> 3, p[1] >> 3, p[2] >> 3
    return struct.pack("<H", (alpha_bit << 15) | (r << 10) | (g << 5) | b)


def make_tga():
    sizes = [(13, 9), (7, 5)]
    w, h = sizes[0]
    pixels = picture(w, h, 6)
    # Runs for the run-length files: flat stretches among the noise.
    runs = [p if (i // 5) % 2 else (40, 90, 200, 255) for i, p in enumerate(pixels)]

    # Pillow's writer: grey and true colour, both origins, run-length, an image ID.
    for mode in ("RGB", "RGBA", "L"):
        for rle in (False, True):
            for top in (False, True):
                if mode == "L" and rle:
                    continue  # run-length grey (type 11) is below, refused
                image = to_image(runs if rle else pixels, w, h, mode)
                data = saved(image, "TGA", rle=rle, orientation=1 if top else -1,
                             id_section=b"corpus" if mode == "RGBA" and not top else b"")
                name = f"pillow_{mode.lower()}{'_rle' if rle else ''}_{'top' if top else 'bottom'}.tga"
                add("tga", name, data, w, h, pil_rgba(data)[0], 0, f"{PILLOW}; {PILLOW}", rows="bottom")

    # From the description: 16-bit A1R5G5B5 (with and without its attribute bit),
    # colour maps carried by true-colour files, image IDs, run-length packets across rows.
    def bottom_first(rows_top_first, ww, hh):
        return [p for y in range(hh - 1, -1, -1) for p in rows_top_first[y * ww:(y + 1) * ww]]

    def add_by_hand(name, image_type, depth, descriptor, src, ww, hh, encode, expected, image_id=b"", cmap=None,
                    across=False, tolerance=0, check_pillow=True):
        """check_pillow: Pillow also reads it. Neither Pillow nor ImageMagick reads a
        colour map that comes with true colour: those files have no other decoder."""
        top = bool(descriptor & 0x20)
        stored = src if top else bottom_first(src, ww, hh)
        if descriptor & 0x10:  # columns stored right to left
            stored = [p for y in range(hh) for p in reversed(stored[y * ww:(y + 1) * ww])]
        body = [encode(p) for p in stored]
        data = tga_header(image_type, ww, hh, depth, descriptor, image_id, cmap)
        data += tga_rle(body, depth // 8, across, ww) if image_type == 10 else b"".join(body)
        exact = flat(expected(p) for p in src)
        source = f"{BY_HAND}; {BY_HAND}"
        if check_pillow and not cmap and not across:
            check_lossless(name, pil_rgba(data)[0], exact, tolerance)
            source = f"{BY_HAND}; {PILLOW}"
        elif depth == 16 and not cmap and not across:
            # Pillow reads the colours of 16-bit pixels but not their attribute bit.
            colours = bytearray(pil_rgba(data)[0])
            colours[3::4] = exact[3::4]
            check_lossless(name, bytes(colours), exact, tolerance)
            source = f"{BY_HAND}; {PILLOW} (colours), the description (alpha)"
        add("tga", name, data, ww, hh, exact, tolerance, source, rows="bottom")

    bgr = lambda p: bytes((p[2], p[1], p[0]))
    bgra = lambda p: bytes((p[2], p[1], p[0], p[3]))
    grey = lambda p: bytes((grey_of(p),))
    opaque = lambda p: p[:3] + (255,)
    five = lambda c: ((c >> 3) * 255 + 15) // 31
    as16 = lambda p: (five(p[0]), five(p[1]), five(p[2]), 255)
    as16a = lambda p: (five(p[0]), five(p[1]), five(p[2]), 255 if p[3] >= 128 else 0)
    cmap24 = (0, 20, 24, bytes(range(60)))
    cmap16 = (3, 7, 16, bytes(14))
    ident = b"an image ID of thirty-one bytes"
    for ww, hh in sizes:
        src = picture(ww, hh, 7) if (ww, hh) != (w, h) else pixels
        src_runs = [p if (i // 4) % 3 else (10, 200, 30, 128) for i, p in enumerate(src)]
        suffix = "" if (ww, hh) == (w, h) else f"_{ww}x{hh}"
        add_by_hand(f"type2_16{suffix}.tga", 2, 16, 0x00, src, ww, hh, lambda p: word16(p, 0), as16,
                    tolerance=1, check_pillow=True)
        add_by_hand(f"type2_16_alpha_top{suffix}.tga", 2, 16, 0x21, src, ww, hh,
                    lambda p: word16(p, 1 if p[3] >= 128 else 0), as16a, tolerance=1, check_pillow=False)
        add_by_hand(f"type10_16_alpha{suffix}.tga", 10, 16, 0x01, src_runs, ww, hh,
                    lambda p: word16(p, 1 if p[3] >= 128 else 0), as16a, tolerance=1, check_pillow=False)
        add_by_hand(f"type2_24_id_cmap{suffix}.tga", 2, 24, 0x00, src, ww, hh, bgr, opaque, image_id=ident,
                    cmap=cmap24)
        add_by_hand(f"type2_32_cmap16_top{suffix}.tga", 2, 32, 0x28, src, ww, hh, bgra, lambda p: p,
                    cmap=cmap16)
        add_by_hand(f"type3_8_id{suffix}.tga", 3, 8, 0x20, src, ww, hh, grey,
                    lambda p: (grey_of(p),) * 3 + (255,), image_id=b"grey")
        add_by_hand(f"type10_24_across_rows{suffix}.tga", 10, 24, 0x00, src_runs, ww, hh, bgr, opaque,
                    image_id=b"runs", across=True)
        add_by_hand(f"type10_32_cmap24_top{suffix}.tga", 10, 32, 0x28, src_runs, ww, hh, bgra, lambda p: p,
                    cmap=cmap24, across=True)
        add_by_hand(f"type2_24_right_to_left{suffix}.tga", 2, 24, 0x10, src, ww, hh, bgr, opaque)
        add_by_hand(f"type10_32_top_right{suffix}.tga", 10, 32, 0x38, src_runs, ww, hh, bgra, lambda p: p)

    # Refused: colour-mapped (types 1 and 9), run-length grey (type 11), grey with alpha.
    palette_image = to_image(pixels, w, h, "RGB").quantize(16)
    add("tga", "colour_mapped.tga", saved(palette_image, "TGA"), w, h, None, None, PILLOW, rows="bottom")
    add("tga", "colour_mapped_rle.tga", saved(palette_image, "TGA", rle=True), w, h, None, None, PILLOW,
        rows="bottom")
    add("tga", "grey_rle.tga", saved(to_image(runs, w, h, "L"), "TGA", rle=True), w, h, None, None, PILLOW,
        rows="bottom")
    add("tga", "grey_alpha.tga", saved(to_image(pixels, w, h, "LA"), "TGA"), w, h, None, None, PILLOW,
        rows="bottom")


def main():
    for fmt in FORMATS:
        folder = os.path.join(ROOT, fmt)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    try:
        make_png()
        make_jpeg()
        make_tiff()
        make_webp()
        make_tga()
    finally:
        shutil.rmtree(TMP, ignore_errors=True)
    write_manifests()
    total = sum(os.path.getsize(os.path.join(dp, f)) for fmt in FORMATS
                for dp, _, fs in os.walk(os.path.join(ROOT, fmt)) for f in fs)
    print(f"{sum(len(v) for v in entries.values())} files in {len(FORMATS)} formats, {total // 1024} KiB")


if __name__ == "__main__":
    main()
