#!/usr/bin/python3
"""Writes the corpus of GPU-compressed and container pictures into
tests/data/corpus/{pkm,pvr,dds,ktx}/: each file, the reference decode of every
level beside it (<file>.rgba the top level, <file>.level<N>.rgba the levels
below: RGBA8, straight alpha, top row first) and a MANIFEST.tsv per folder
(tests/rendering/ImageCorpusTest.cpp and ImageBlockLevelsTest.cpp read them).

The containers are written here from their published layouts. The blocks are
seeded random bits (every mode of every block format shows up) or, for a few
PKM files, the output of Debian's etc1tool from a picture. The reference
decodes are made by the decoders below, written from the published block
descriptions (S3TC DXT1/3/5, ATC, ETC1) with the textbook arithmetic: endpoints
widened by repeating their high bits, thirds and halves rounded to nearest.
Where an independent tool reads the file, the script checks it agrees: Pillow
for DDS (DXT pictures whose sides are multiples of 4: Pillow 9.4 misplaces the
blocks of other sizes; and A8R8G8B8 pixels, the one mask layout Pillow 9.4 reads right), etc1tool for every ETC1 level.

The engine keeps two things of its own that the tolerances or the references
take into account (they are not faults to find):
- its DXT and ATC colour arithmetic (endpoints shifted without filling the low
  bits, thirds as * 21 >> 6, alphas rounded down): DXT and ATC pictures are
  compared within 12 per channel;
- the premultiplied flag of DDS, KTX and PVR version 3 files (true unless a
  version 2 file): pictures with alpha in those files hold premultiplied
  colours, as pictures made for this engine do, and the reference is their
  straight decode;
- its ATC channel placement: the 5-bit field in bits 0-4 of an endpoint goes to
  the first byte of a pixel, the high one to the third (the published layout
  has blue low and red high), so the ATC reference swaps them likewise.

Run from anywhere: python3 scripts/make-compressed-corpus.py
"""
import io
import os
import random
import shutil
import struct
import subprocess
import tempfile

from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus")
HEADER = "file\twidth\theight\ttolerance\trows\talpha\tsource\n"
BLOCK_TOLERANCE = 12  # the engine's kept DXT and ATC arithmetic against the textbook's


def level_sizes(width, height, count=None):
    """Sizes of the levels: the full chain down to 1 x 1, or `count` of them."""
    sizes = [(width, height)]
    while (count is None and (width > 1 or height > 1)) or (count is not None and len(sizes) < count):
        width, height = max(width // 2, 1), max(height // 2, 1)
        sizes.append((width, height))
    return sizes


def blocks_of(width, height):
    return (width + 3) // 4, (height + 3) // 4


def widen(value, bits):
    """An n-bit value widened to 8 bits by repeating its high bits."""
    out, shift = 0, 8 - bits
    while True:
        out |= value << shift if shift >= 0 else value >> -shift
        if shift <= 0:
            return out
        shift -= bits


def unpack565(c):
    return [widen(c >> 11, 5), widen((c >> 5) & 0x3F, 6), widen(c & 0x1F, 5)]


def rounded_mix(a, b, wa, wb):
    return (wa * a + wb * b + (wa + wb) // 2) // (wa + wb)


# --- Block decoders from the published descriptions (one 4 x 4 block to 16 RGBA pixels) ---

def dxt_colours(block, dxt1):
    c0, c1, indices = struct.unpack("<HHI", block)
    e0, e1 = unpack565(c0), unpack565(c1)
    if not dxt1 or c0 > c1:
        table = [e0 + [255], e1 + [255], [rounded_mix(a, b, 2, 1) for a, b in zip(e0, e1)] + [255],
                 [rounded_mix(a, b, 1, 2) for a, b in zip(e0, e1)] + [255]]
    else:
        table = [e0 + [255], e1 + [255], [rounded_mix(a, b, 1, 1) for a, b in zip(e0, e1)] + [255], [0, 0, 0, 0]]
    return [list(table[(indices >> (2 * i)) & 3]) for i in range(16)]


def interpolated_alpha(block):
    a0, a1 = block[0], block[1]
    if a0 > a1:
        table = [a0, a1] + [rounded_mix(a0, a1, 7 - i, i) for i in range(1, 7)]
    else:
        table = [a0, a1] + [rounded_mix(a0, a1, 5 - i, i) for i in range(1, 5)] + [0, 255]
    bits = int.from_bytes(block[2:8], "little")
    return [table[(bits >> (3 * i)) & 7] for i in range(16)]


def explicit_alpha(block):
    bits = int.from_bytes(block[:8], "little")
    return [((bits >> (4 * i)) & 0xF) * 17 for i in range(16)]


def decode_dxt(block, kind):
    if kind == 1:
        return dxt_colours(block, True)
    pixels = dxt_colours(block[8:], False)
    alphas = explicit_alpha(block) if kind == 3 else interpolated_alpha(block)
    for p, a in zip(pixels, alphas):
        p[3] = a
    return pixels


def decode_atc(block, kind):
    colour = block if kind == 1 else block[8:]
    c0, c1, indices = struct.unpack("<HHI", colour)
    # Published layout: endpoint 0 is a mode bit and R5 G5 B5, endpoint 1 R5 G6 B5.
    e0 = [widen((c0 >> 10) & 0x1F, 5), widen((c0 >> 5) & 0x1F, 5), widen(c0 & 0x1F, 5)]
    e1 = unpack565(c1)
    if c0 & 0x8000:
        table = [[0, 0, 0], [max(0, a - b // 4) for a, b in zip(e0, e1)], e0, e1]
    else:
        table = [e0, [rounded_mix(a, b, 2, 1) for a, b in zip(e0, e1)], [rounded_mix(a, b, 1, 2) for a, b in zip(e0, e1)],
                 e1]
    alphas = [255] * 16 if kind == 1 else explicit_alpha(block) if kind == 3 else interpolated_alpha(block)
    pixels = []
    for i in range(16):
        index = (indices >> (2 * i)) & 3
        r, g, b = table[index]
        # The engine's placement: the low field first, the high one third; in
        # RGB blocks the black of the second mode is transparent.
        alpha = 0 if kind == 1 and c0 & 0x8000 and index == 0 else alphas[i]
        pixels.append([b, g, r, alpha])
    return pixels


ETC_MODIFIERS = [(2, 8), (5, 17), (9, 29), (13, 42), (18, 60), (24, 80), (33, 106), (47, 183)]


def decode_etc1(block, kind=None):
    high, low = struct.unpack(">II", block)
    diff, flip = (high >> 1) & 1, high & 1
    bases = [[], []]
    for ch in range(3):
        byte = (high >> (24 - 8 * ch)) & 0xFF
        if diff:
            base, delta = byte >> 3, byte & 7
            delta = delta - 8 if delta >= 4 else delta
            bases[0].append(widen(base, 5))
            bases[1].append(widen(base + delta, 5))
        else:
            bases[0].append(widen(byte >> 4, 4))
            bases[1].append(widen(byte & 0xF, 4))
    tables = [(high >> 5) & 7, (high >> 2) & 7]
    pixels = [None] * 16
    for x in range(4):
        for y in range(4):
            second = (y >= 2) if flip else (x >= 2)
            bit = x * 4 + y
            index = (((low >> (bit + 16)) & 1) << 1) | ((low >> bit) & 1)
            magnitude = ETC_MODIFIERS[tables[second]][index & 1]
            delta = -magnitude if index & 2 else magnitude
            pixels[y * 4 + x] = [min(255, max(0, c + delta)) for c in bases[second]] + [255]
    return pixels


def decode_blocks(data, width, height, block_bytes, decode, kind):
    """Every pixel of a level of blocks, rows of blocks left to right."""
    across, down = blocks_of(width, height)
    out = [[0, 0, 0, 0] for _ in range(width * height)]
    for by in range(down):
        for bx in range(across):
            offset = (by * across + bx) * block_bytes
            pixels = decode(data[offset:offset + block_bytes], kind)
            for i, p in enumerate(pixels):
                x, y = bx * 4 + i % 4, by * 4 + i // 4
                if x < width and y < height:
                    out[y * width + x] = p
    return out


def straight(pixels):
    """Premultiplied pixels made straight (the reference decodes are straight)."""
    out = []
    for r, g, b, a in pixels:
        if a == 0:
            out.append([0, 0, 0, 0])
        else:
            out.append([min(255, (c * 255 + a // 2) // a) for c in (r, g, b)] + [a])
    return out


def rgba_bytes(pixels):
    return bytes(c for p in pixels for c in p)


# --- Random blocks ---

def random_colour_block(rng):
    return struct.pack("<HHI", rng.getrandbits(16), rng.getrandbits(16), rng.getrandbits(32))


def random_etc1_block(rng):
    """A valid ETC1 block: in differential mode base + delta stays within 0-31."""
    high = rng.getrandbits(32)
    if (high >> 1) & 1:
        for ch in range(3):
            shift = 24 - 8 * ch
            base = (high >> (shift + 3)) & 0x1F
            delta = rng.randint(max(-4, -base), min(3, 31 - base))
            high = (high & ~(0xFF << shift)) | (((base << 3) | (delta & 7)) << shift)
    return struct.pack(">II", high, rng.getrandbits(32))


def alpha_at_least(colours, kind, rng):
    """An alpha block (explicit or interpolated) whose alpha for each pixel is
    at least its largest colour channel, so that the block holds premultiplied
    colours; both the engine's rounding and the textbook's keep that."""
    need = [max(p[:3]) for p in colours]
    if kind == 3:
        bits = 0
        for i, n in enumerate(need):
            bits |= min(15, -(-n // 17) + rng.randint(0, 2)) << (4 * i)
        return bits.to_bytes(8, "little")
    if rng.random() < 0.5:
        a0, a1 = 255, rng.randint(0, 254)  # eight values by sevenths, 255 the top
    else:
        a0, a1 = rng.randint(0, 255), rng.randint(0, 255)
        a0, a1 = min(a0, a1), max(a0, a1)  # six by fifths, then 0 and 255
    table = [a0, a1] + [rounded_mix(a0, a1, 7 - i, i) for i in range(1, 7)] if a0 > a1 else \
        [a0, a1] + [rounded_mix(a0, a1, 5 - i, i) for i in range(1, 5)] + [0, 255]
    truncated = [a0, a1] + [((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)] if a0 > a1 else \
        [a0, a1] + [((5 - i) * a0 + i * a1) // 5 for i in range(1, 5)] + [0, 255]
    bits = 0
    for i, n in enumerate(need):
        fits = [k for k in range(8) if truncated[k] >= n]
        k = min(fits, key=lambda k: table[k])
        bits |= k << (3 * i)
    return bytes([a0, a1]) + bits.to_bytes(6, "little")


def random_block_level(rng, width, height, kind, colours_of):
    """A level of random DXT or ATC blocks; with alpha (kinds 3 and 5) each
    block's alpha at least its colours (`colours_of` decodes a colour block)."""
    across, down = blocks_of(width, height)
    out = b""
    for _ in range(across * down):
        colour = random_colour_block(rng)
        out += colour if kind == 1 else alpha_at_least(colours_of(colour), kind, rng) + colour
    return out


def random_dxt_level(rng, width, height, kind):
    return random_block_level(rng, width, height, kind, lambda block: dxt_colours(block, False))


def random_atc_level(rng, width, height, kind):
    return random_block_level(rng, width, height, kind, lambda block: decode_atc(block, 1))


def random_etc1_level(rng, width, height):
    across, down = blocks_of(width, height)
    return b"".join(random_etc1_block(rng) for _ in range(across * down))


# --- Containers ---

def pkm(width, height, blocks):
    across, down = blocks_of(width, height)
    return b"PKM 10" + struct.pack(">HHHHH", 0, across * 4, down * 4, width, height) + blocks


def dds_header(width, height, levels, pixel_format, caps2=0):
    header = bytearray(128)
    header[0:4] = b"DDS "
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if levels > 1 else 0)
    struct.pack_into("<IIIIIII", header, 4, 124, flags, height, width, 0, 0, levels)
    header[76:108] = pixel_format
    struct.pack_into("<II", header, 108, 0x1000 | (0x400008 if levels > 1 else 0), caps2)
    return bytes(header)


def fourcc_format(code):
    return struct.pack("<II4sIIIII", 32, 0x4, code, 0, 0, 0, 0, 0)


def mask_format(flags, bits, masks):
    return struct.pack("<II4sIIIII", 32, flags, b"\0\0\0\0", bits, *masks)


KTX_ORIENTATION = b"KTXorientation\0S=r,T=d\0"


def ktx(internal_format, width, height, levels, declared_levels=None, faces=1, gl_type=0, gl_format=0,
        base_format=0x1907):
    key_value = struct.pack("<I", len(KTX_ORIENTATION)) + KTX_ORIENTATION
    key_value += b"\0" * (-len(key_value) % 4)
    header = bytearray(64)
    header[0:12] = b"\xabKTX 11\xbb\r\n\x1a\n"
    struct.pack_into("<IIIIIIIIIIIII", header, 12, 0x04030201, gl_type, 1, gl_format,
                     internal_format, base_format, width, height, 0, 0, faces,
                     len(levels) if declared_levels is None else declared_levels, len(key_value))
    body = b"".join(struct.pack("<I", len(level) // faces) + level + b"\0" * (-len(level) % 4) for level in levels)
    return bytes(header) + key_value + body


def pvr2(width, height, pixel_type, bits, levels, flags=0):
    data = b"".join(levels)
    header = struct.pack("<IIIIIIIIIII", 52, height, width, len(levels) - 1,
                         pixel_type | flags | (0x100 if len(levels) > 1 else 0), len(data), bits, 0, 0, 0, 0)
    return header + b"PVR!" + struct.pack("<I", 1) + data


def pvr3(width, height, pixel_format, levels, flags=0, faces=1):
    metadata = b""
    header = struct.pack("<IIQIIIIIIIII", 0x03525650, flags, pixel_format, 0, 0, height, width, 1, 1, faces,
                         len(levels), len(metadata))
    return header + metadata + b"".join(levels)


def channels(letters, bits):
    letters = letters.ljust(4, "\0").encode()
    return struct.unpack("<Q", letters + bytes(bits + [0] * (4 - len(bits))))[0]


# --- Uncompressed pixels ---

def random_picture(rng, width, height, alpha_mask, premultiplied):
    """Random pixels; alpha already at the precision of its mask, so that a
    premultiplied colour stays within its alpha once packed."""
    top = alpha_mask >> ((alpha_mask & -alpha_mask).bit_length() - 1) if alpha_mask else 0
    pixels = []
    for _ in range(width * height):
        a = (rng.randint(0, top) * 255 + top // 2) // top if top else 255
        limit = a if premultiplied else 255
        pixels.append([rng.randint(0, limit) for _ in range(3)] + [a])
    return pixels


def pack_masked(pixels, bits, masks):
    """Pixels packed through channel masks, channels reduced to their widths
    by rounding (and widened back by the reference like the format says)."""
    out = b""
    for p in pixels:
        word = 0
        for value, mask in zip(p, masks):
            if mask:
                shift = (mask & -mask).bit_length() - 1
                top = mask >> shift
                word |= ((value * top + 127) // 255) << shift
        out += word.to_bytes(bits // 8, "little")
    return out


def unpack_masked(data, width, height, bits, masks, flags):
    out = []
    step = bits // 8
    for i in range(width * height):
        word = int.from_bytes(data[i * step:(i + 1) * step], "little")
        values = []
        for mask in masks:
            if not mask:
                values.append(None)
                continue
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            values.append((((word & mask) >> shift) * 255 + top // 2) // top)
        r, g, b, a = values
        if flags & 0x20000:  # luminance in the red mask
            g = b = r
        out.append([r or 0, g or 0, b or 0, 255 if a is None else a])
    return out


def packed_tolerance(masks):
    """The engine hands 5- and 6-bit channels to the texture as they are; the
    test widens them by repeating their bits, which can lie 1 from the
    rounded value v * 255 / (2^n - 1) that the reference holds."""
    widths = {bin(m).count("1") for m in masks if m}
    return 1 if widths & {5, 6} else 0


class Corpus:
    def __init__(self, folder):
        self.folder = os.path.join(ROOT, folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.lines = []

    def add(self, name, data, levels, tolerance, alpha, source):
        """`levels`: the straight reference decode of each level, as (width, height, pixels)."""
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)
        for n, (w, h, pixels) in enumerate(levels):
            assert len(pixels) == w * h
            suffix = ".rgba" if n == 0 else ".level%d.rgba" % n
            with open(os.path.join(self.folder, name + suffix), "wb") as f:
                f.write(rgba_bytes(pixels))
        w, h = levels[0][0], levels[0][1]
        self.lines.append("%s\t%d\t%d\t%s\ttop\t%s\t%s\n" % (name, w, h, tolerance, alpha, source))

    def refuse(self, name, data, alpha, source):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)
        self.lines.append("%s\t0\t0\trefuse\ttop\t%s\t%s\n" % (name, alpha, source))

    def write(self):
        with open(os.path.join(self.folder, "MANIFEST.tsv"), "w") as f:
            f.write(HEADER + "".join(self.lines))


def pillow_agrees(data, pixels):
    """Pillow's decode of a DDS within 1 of the reference's pixels as stored
    (the textbook thirds and sevenths rounded, Pillow's truncated)."""
    picture = Image.open(io.BytesIO(data)).convert("RGBA")
    for mine, their in zip(pixels, picture.getdata()):
        if mine[3] == 0 and their[3] == 0:
            continue
        if max(abs(a - b) for a, b in zip(mine, their)) > 1:
            raise SystemExit("Pillow disagrees with the reference: %s against %s" % (mine, their))


def etc1tool_decode(blocks, width, height):
    """etc1tool's decode of ETC1 blocks (as a PKM file), RGBA pixels."""
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, "in.pkm"), os.path.join(folder, "out.png")
        with open(source, "wb") as f:
            f.write(pkm(width, height, blocks))
        subprocess.run(["etc1tool", source, "--decode", "-o", target], check=True, capture_output=True)
        return [list(p) for p in Image.open(target).convert("RGBA").getdata()]


def etc1_reference(blocks, width, height):
    mine = decode_blocks(blocks, width, height, 8, decode_etc1, None)
    if shutil.which("etc1tool"):
        if etc1tool_decode(blocks, width, height) != mine:
            raise SystemExit("etc1tool disagrees with the ETC1 reference at %d x %d" % (width, height))
    return mine


def etc1tool_encode(picture):
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, "in.png"), os.path.join(folder, "out.pkm")
        picture.save(source)
        subprocess.run(["etc1tool", source, "--encode", "-o", target], check=True, capture_output=True)
        with open(target, "rb") as f:
            return f.read()


def gradient(width, height):
    picture = Image.new("RGB", (width, height))
    picture.putdata([((x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1), (x * y * 7) % 256)
                     for y in range(height) for x in range(width)])
    return picture


SIZES = [(6, 6), (10, 7), (13, 5), (1, 1), (2, 3)]


def make_pkm(rng):
    corpus = Corpus("pkm")
    for w, h in SIZES + [(16, 16)]:
        blocks = random_etc1_level(rng, w, h)
        corpus.add("etc1_random_%dx%d.pkm" % (w, h), pkm(w, h, blocks), [(w, h, etc1_reference(blocks, w, h))], 0,
                   "premultiplied", "random ETC1 blocks; the script's ETC1 decoder, checked against etc1tool")
    if shutil.which("etc1tool"):
        for w, h in [(13, 5), (32, 32)]:
            data = etc1tool_encode(gradient(w, h))
            corpus.add("etc1tool_gradient_%dx%d.pkm" % (w, h), data, [(w, h, etc1_reference(data[16:], w, h))], 0,
                       "premultiplied", "etc1tool --encode of a gradient; etc1tool --decode")
    blocks = random_etc1_level(rng, 8, 8)
    bad_format = bytearray(pkm(8, 8, blocks))
    bad_format[7] = 1  # ETC2 RGB: not ETC1
    corpus.refuse("etc2_format.pkm", bytes(bad_format), "premultiplied", "PKM of format 1 (ETC2), not ETC1")
    corpus.write()


def make_dds(rng):
    corpus = Corpus("dds")
    codes = {1: b"DXT1", 3: b"DXT3", 5: b"DXT5"}
    plan = [(1, 6, 6, 1), (1, 10, 7, None), (1, 13, 5, 1), (1, 1, 1, 1), (1, 2, 3, None), (1, 16, 16, None),
            (3, 10, 7, None), (3, 2, 3, 1), (3, 6, 6, 1),
            (5, 6, 6, None), (5, 13, 5, 1), (5, 1, 1, 1), (5, 10, 7, 3)]
    for kind, w, h, count in plan:
        sizes = level_sizes(w, h, count)
        levels = [random_dxt_level(rng, lw, lh, kind) for lw, lh in sizes]
        premult = kind != 1
        refs, stored = [], []
        for (lw, lh), data in zip(sizes, levels):
            pixels = decode_blocks(data, lw, lh, 8 if kind == 1 else 16, decode_dxt, kind)
            stored.append(pixels)
            refs.append((lw, lh, straight(pixels) if premult else pixels))
        data = dds_header(w, h, len(sizes), fourcc_format(codes[kind])) + b"".join(levels)
        if w % 4 == 0 and h % 4 == 0:  # Pillow 9.4 misplaces the blocks of other sizes
            pillow_agrees(data, stored[0])
        chain = "full chain" if count is None else "%d level%s" % (len(sizes), "s" if len(sizes) > 1 else "")
        corpus.add("dxt%d_%dx%d_%s.dds" % (kind, w, h, "chain" if count is None else "%dl" % len(sizes)), data, refs,
                   BLOCK_TOLERANCE, "premultiplied",
                   "random DXT%d blocks%s, %s; the script's DXT decoder%s" %
                   (kind, " of premultiplied colour" if premult else "", chain,
                    ", checked against Pillow" if w % 4 == 0 and h % 4 == 0 else ""))

    # Uncompressed, read through the masks. Flags: 0x40 RGB, 0x1 alpha, 0x20000 luminance, 0x2 alpha only.
    masked = [
        ("a8r8g8b8", 0x41, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 10, 7, None),
        ("x8r8g8b8", 0x40, 32, (0xFF0000, 0xFF00, 0xFF, 0), 6, 6, 1),
        ("a8b8g8r8", 0x41, 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), 2, 3, 1),
        ("r8g8b8", 0x40, 24, (0xFF0000, 0xFF00, 0xFF, 0), 13, 5, None),
        ("r5g6b5", 0x40, 16, (0xF800, 0x7E0, 0x1F, 0), 13, 5, None),
        ("a1r5g5b5", 0x41, 16, (0x7C00, 0x3E0, 0x1F, 0x8000), 2, 3, 1),
        ("a4r4g4b4", 0x41, 16, (0xF00, 0xF0, 0xF, 0xF000), 6, 6, None),
        ("l8", 0x20000, 8, (0xFF, 0, 0, 0), 10, 7, 1),
        ("a8l8", 0x20001, 16, (0xFF, 0, 0, 0xFF00), 6, 6, 1),
        ("a8", 0x2, 8, (0, 0, 0, 0xFF), 1, 1, 1),
    ]
    for name, flags, bits, masks, w, h, count in masked:
        sizes = level_sizes(w, h, count)
        alpha = masks[3] != 0
        levels, refs, stored = [], [], []
        for lw, lh in sizes:
            data = pack_masked(random_picture(rng, lw, lh, masks[3], alpha and flags != 0x2), bits, masks)
            levels.append(data)
            pixels = unpack_masked(data, lw, lh, bits, masks, flags)
            stored.append(pixels)
            refs.append((lw, lh, straight(pixels) if alpha and flags != 0x2 else pixels))
        data = dds_header(w, h, len(sizes), mask_format(flags, bits, masks)) + b"".join(levels)
        if name == "a8r8g8b8":
            pillow_agrees(data, stored[0])
        corpus.add("%s_%dx%d.dds" % (name, w, h), data, refs, 0, "premultiplied",
                   "random %s pixels%s, %d level(s); the script's mask reader%s" %
                   (name, " of premultiplied colour" if alpha and flags != 0x2 else "", len(sizes),
                    ", checked against Pillow" if name == "a8r8g8b8" else ""))

    # A cube map: the first face and its levels come first, and are the picture.
    sizes = level_sizes(8, 8)
    faces = [[random_dxt_level(rng, lw, lh, 1) for lw, lh in sizes] for _ in range(6)]
    data = dds_header(8, 8, len(sizes), fourcc_format(b"DXT1"), caps2=0xFE00) + b"".join(b"".join(f) for f in faces)
    refs = [(lw, lh, decode_blocks(level, lw, lh, 8, decode_dxt, 1)) for (lw, lh), level in zip(sizes, faces[0])]
    corpus.add("dxt1_cube_map_8x8.dds", data, refs, BLOCK_TOLERANCE, "premultiplied",
               "random DXT1 blocks, six faces with full chains; the first face by the script's DXT decoder")

    level = random_dxt_level(rng, 8, 8, 5)
    corpus.refuse("dxt2_8x8.dds", dds_header(8, 8, 1, fourcc_format(b"DXT2")) + level, "premultiplied",
                  "DXT2 (premultiplied DXT3), a kind the engine does not take")
    dx10 = struct.pack("<IIIII", 71, 3, 0, 1, 0)  # BC1, 2D, one element
    corpus.refuse("dx10_bc1_8x8.dds", dds_header(8, 8, 1, fourcc_format(b"DX10")) + dx10 + level[:32],
                  "premultiplied", "DX10 header (BC1), which the engine does not read")
    corpus.refuse("yuv_8x8.dds", dds_header(8, 8, 1, mask_format(0x200, 16, (0, 0, 0, 0))) + bytes(128),
                  "premultiplied", "YUV pixels, which the engine does not read")
    corpus.write()


def make_ktx(rng):
    corpus = Corpus("ktx")
    formats = {1: 0x8C92, 3: 0x8C93, 5: 0x87EE}
    plan = [(1, 6, 6, 1), (1, 10, 7, None), (1, 13, 5, 1), (1, 1, 1, 1), (1, 2, 3, None), (1, 16, 16, None),
            (3, 10, 7, None), (3, 13, 5, 1), (5, 6, 6, None), (5, 13, 5, 1), (5, 2, 3, 1)]
    for kind, w, h, count in plan:
        sizes = level_sizes(w, h, count)
        levels = [random_atc_level(rng, lw, lh, kind) for lw, lh in sizes]
        premult = kind != 1
        refs = []
        for (lw, lh), data in zip(sizes, levels):
            pixels = decode_blocks(data, lw, lh, 8 if kind == 1 else 16, decode_atc, kind)
            refs.append((lw, lh, straight(pixels) if premult else pixels))
        name = "atc_%s_%dx%d_%s.ktx" % ({1: "rgb", 3: "explicit", 5: "interpolated"}[kind], w, h,
                                        "chain" if count is None else "%dl" % len(sizes))
        corpus.add(name, ktx(formats[kind], w, h, levels, base_format=0x1907 if kind == 1 else 0x1908), refs, BLOCK_TOLERANCE, "premultiplied",
                   "random ATC blocks%s; the script's ATC decoder (the engine's channel placement)" %
                   (" of premultiplied colour" if premult else ""))
    # A level count of 0: the one level stored, the others to be made when loading.
    level = random_atc_level(rng, 10, 7, 1)
    corpus.add("atc_rgb_10x7_count0.ktx", ktx(0x8C92, 10, 7, [level], declared_levels=0),
               [(10, 7, decode_blocks(level, 10, 7, 8, decode_atc, 1))], BLOCK_TOLERANCE, "premultiplied",
               "random ATC blocks, level count 0; the script's ATC decoder")
    cube = [random_atc_level(rng, 8, 8, 1) * 6]
    corpus.refuse("atc_cube_map_8x8.ktx", ktx(0x8C92, 8, 8, cube, faces=6), "premultiplied",
                  "ATC cube map: six faces, which the engine does not take")
    corpus.refuse("rgba8_4x4.ktx", ktx(0x8058, 4, 4, [bytes(64)], gl_type=0x1401, gl_format=0x1908, base_format=0x1908),
                  "premultiplied", "uncompressed GL_RGBA8, which the engine's KTX reader does not take")
    corpus.refuse("etc1_8x8.ktx", ktx(0x8D64, 8, 8, [random_etc1_level(rng, 8, 8)]), "premultiplied",
                  "ETC1 in KTX, which the engine's KTX reader does not take")
    corpus.write()


def make_pvr(rng):
    corpus = Corpus("pvr")
    # Version 3, ETC1: sizes that are and are not multiples of 4, with and without chains.
    for w, h, count in [(6, 6, 1), (10, 7, None), (13, 5, None), (1, 1, 1), (2, 3, 1), (16, 16, None)]:
        sizes = level_sizes(w, h, count)
        levels = [random_etc1_level(rng, lw, lh) for lw, lh in sizes]
        refs = [(lw, lh, etc1_reference(level, lw, lh)) for (lw, lh), level in zip(sizes, levels)]
        corpus.add("v3_etc1_%dx%d_%s.pvr" % (w, h, "chain" if count is None else "1l"), pvr3(w, h, 6, levels), refs,
                   0, "premultiplied", "random ETC1 blocks; the script's ETC1 decoder, checked against etc1tool")

    # Version 3, uncompressed. Alpha only with the premultiplied flag (2), as written for this engine.
    v3 = [
        ("rgba8888", channels("rgba", [8, 8, 8, 8]), (0xFF, 0xFF00, 0xFF0000, 0xFF000000), 32, 10, 7, None),
        ("rgb888", channels("rgb", [8, 8, 8]), (0xFF, 0xFF00, 0xFF0000, 0), 24, 13, 5, None),
        ("rgb565", channels("rgb", [5, 6, 5]), (0xF800, 0x7E0, 0x1F, 0), 16, 8, 2, None),
        ("rgba4444", channels("rgba", [4, 4, 4, 4]), (0xF000, 0xF00, 0xF0, 0xF), 16, 2, 3, None),
        ("rgba5551", channels("rgba", [5, 5, 5, 1]), (0xF800, 0x7C0, 0x3E, 0x1), 16, 6, 6, 1),
        ("la88", channels("la", [8, 8]), (0xFF, 0, 0, 0xFF00), 16, 13, 5, 1),
        ("l8", channels("l", [8]), (0xFF, 0, 0, 0), 8, 1, 1, 1),
        ("a8", channels("a", [8]), (0, 0, 0, 0xFF), 8, 6, 6, None),
    ]
    for name, pixel_format, masks, bits, w, h, count in v3:
        sizes = level_sizes(w, h, count)
        alpha = masks[3] != 0
        colour = name != "a8"
        flags = 0x41 if alpha else 0x40
        if name in ("la88", "l8"):
            flags = 0x20000 | (0x1 if alpha else 0)
        if name == "a8":
            flags = 0x2
        levels, refs = [], []
        for lw, lh in sizes:
            data = pack_masked(random_picture(rng, lw, lh, masks[3], alpha and colour), bits, masks)
            pixels = unpack_masked(data, lw, lh, bits, masks, flags)
            levels.append(data)
            refs.append((lw, lh, straight(pixels) if alpha and colour else pixels))
        corpus.add("v3_%s_%dx%d_%s.pvr" % (name, w, h, "chain" if count is None else "1l"),
                   pvr3(w, h, pixel_format, levels, flags=2 if alpha else 0), refs, packed_tolerance(masks),
                   "premultiplied",
                   "random %s pixels%s; the script's pixel reader" %
                   (name, " of premultiplied colour, flag 2" if alpha and colour else ""))

    # Version 2 (power-of-two sides: without a GPU that reports otherwise, others are refused).
    v2 = [
        ("rgba8888", 0x12, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), 32, 8, 8, None),
        ("rgb565", 0x13, (0xF800, 0x7E0, 0x1F, 0), 16, 16, 4, None),
        ("rgba4444", 0x10, (0xF000, 0xF00, 0xF0, 0xF), 16, 4, 4, 1),
        ("rgb888", 0x15, (0xFF, 0xFF00, 0xFF0000, 0), 24, 1, 1, 1),
        ("i8", 0x16, (0xFF, 0, 0, 0), 8, 2, 8, None),
        ("ai88", 0x17, (0xFF, 0, 0, 0xFF00), 16, 4, 2, None),
    ]
    for name, pixel_type, masks, bits, w, h, count in v2:
        sizes = level_sizes(w, h, count)
        alpha = masks[3] != 0
        flags = 0x20000 | (0x1 if alpha else 0) if name in ("i8", "ai88") else (0x41 if alpha else 0x40)
        levels, refs = [], []
        for lw, lh in sizes:
            data = pack_masked(random_picture(rng, lw, lh, masks[3], False), bits, masks)
            levels.append(data)
            refs.append((lw, lh, unpack_masked(data, lw, lh, bits, masks, flags)))
        corpus.add("v2_%s_%dx%d_%s.pvr" % (name, w, h, "chain" if count is None else "1l"),
                   pvr2(w, h, pixel_type, bits, levels), refs, packed_tolerance(masks), "straight",
                   "random %s pixels, straight; the script's pixel reader" % name)

    corpus.refuse("v3_etc1_cube_map_8x8.pvr", pvr3(8, 8, 6, [random_etc1_level(rng, 8, 8) * 6], faces=6),
                  "premultiplied", "ETC1 cube map: six faces, which the engine does not take")
    corpus.refuse("v3_dxt1_8x8.pvr", pvr3(8, 8, 7, [random_dxt_level(rng, 8, 8, 1)]), "premultiplied",
                  "DXT1 in PVR, which the engine does not take")
    empty = bytearray(pvr2(4, 4, 0x12, 32, [bytes(64)]))
    struct.pack_into("<I", empty, 20, 0)
    corpus.refuse("v2_rgba8888_declared_length_0.pvr", bytes(empty), "straight",
                  "RGBA8888 whose header declares no pixel data")
    corpus.refuse("v2_rgba8888_twiddled_8x8.pvr", pvr2(8, 8, 0x12, 32, [bytes(256)], flags=0x200), "straight",
                  "twiddled RGBA8888, which the engine does not read")
    corpus.write()


def main():
    rng = random.Random(83)
    make_pkm(rng)
    make_dds(rng)
    make_ktx(rng)
    make_pvr(rng)


if __name__ == "__main__":
    main()
