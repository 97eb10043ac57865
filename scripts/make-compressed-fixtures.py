#!/usr/bin/python3
"""Writes the compressed-texture and TGA fixtures into tests/data/images/compressed/.

Every file is built block by block here, with colours chosen so that the
decoded pixels are known exactly (solid 4 x 4 blocks, chosen indices):
tests/rendering/CompressedImageTest.cpp states the expected pixels. The
files under hostile/ lie about their sizes, counts or offsets on purpose.
Run from anywhere: python3 scripts/make-compressed-fixtures.py
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "images")
OUT = os.path.join(ROOT, "compressed")
HOSTILE = os.path.join(ROOT, "hostile")

# Quadrant colours of the 8 x 8 fixtures as RGB565: red, green, blue, white.
QUADRANTS_565 = [0xF800, 0x07E0, 0x001F, 0xFFFF]


def quadrant(bx, by):
    """Quadrant index of 4 x 4 block (bx, by) in an 8 x 8 image."""
    return (1 if bx else 0) + (2 if by else 0)


def dxt_colour_block(colour565):
    # Endpoint 0 is the colour, endpoint 1 is black, every index 0: the
    # block is the colour alone (four-colour mode unless the colour is 0).
    return struct.pack("<HHI", colour565, 0, 0)


def dxt5_alpha_block(index):
    # alpha0 255, alpha1 0, every pixel the same 3-bit index.
    bits = 0
    for i in range(16):
        bits |= index << (3 * i)
    return bytes([255, 0]) + bits.to_bytes(6, "little")


def dds(width, height, fourcc, levels_blocks, mip_count):
    header = bytearray(128)
    header[0:4] = b"DDS "
    struct.pack_into("<I", header, 4, 124)
    struct.pack_into("<I", header, 12, height)
    struct.pack_into("<I", header, 16, width)
    struct.pack_into("<I", header, 28, mip_count)
    header[84:88] = fourcc
    return bytes(header) + b"".join(levels_blocks)


def dds_masked(width, height, bits, masks, flags, levels):
    """An uncompressed DDS: pixel-format flags, bit count and the R, G, B, A masks."""
    header = bytearray(dds(width, height, b"\0\0\0\0", [], len(levels)))
    struct.pack_into("<IIIIIIII", header, 76, 32, flags, 0, bits, *masks)
    return bytes(header) + b"".join(levels)


def masked_value(x, y, level):
    """The 32-bit pixel at (x, y) of a level of the masked DDS fixtures."""
    return (0x1F2E3D4C + 0x01020304 * x + 0x10208040 * y + 0x00370000 * level) & 0xFFFFFFFF


def masked_level(width, height, bits, level):
    return b"".join(masked_value(x, y, level).to_bytes(4, "little")[:bits // 8]
                    for y in range(height) for x in range(width))


def quadrant_blocks(block):
    """The four blocks of an 8 x 8 level, row of blocks by row of blocks."""
    return b"".join(block(quadrant(bx, by)) for by in range(2) for bx in range(2))


def ktx(internal_format, width, height, levels, key_value=b"", declared_levels=None, faces=1):
    header = bytearray(64)
    header[0:12] = b"\xabKTX 11\xbb\r\n\x1a\n"
    struct.pack_into("<I", header, 12, 0x04030201)
    struct.pack_into("<I", header, 28, internal_format)
    struct.pack_into("<I", header, 36, width)
    struct.pack_into("<I", header, 40, height)
    struct.pack_into("<I", header, 52, faces)
    struct.pack_into("<I", header, 56, len(levels) if declared_levels is None else declared_levels)
    struct.pack_into("<I", header, 60, len(key_value))
    body = b"".join(struct.pack("<I", len(level)) + level for level in levels)
    return bytes(header) + key_value + body


def atc_rgb_block(q):
    # Endpoint 0 (mode bit clear): the low five bits go to the first byte,
    # bits 4-9 to the second as six bits, bits 10-14 to the third.
    e0 = [0x001F, 0x03F0, 0x7C00, 0x7FFF][q]
    return struct.pack("<HHI", e0, 0, 0)


def etc1_individual_block(r, g, b):
    # Individual mode, both sub-blocks base (r, g, b) in 4 bits, table 0,
    # every index 0: each channel is c * 17 + 2, clamped.
    high = ((r << 4 | r) << 24) | ((g << 4 | g) << 16) | ((b << 4 | b) << 8)
    return struct.pack(">II", high, 0)


ETC_QUADRANTS = [(15, 0, 0), (0, 15, 0), (0, 0, 15), (8, 8, 8)]


def pkm(width, height, blocks):
    padded_w, padded_h = (width + 3) // 4 * 4, (height + 3) // 4 * 4
    return b"PKM 10" + struct.pack(">HHHHH", 0, padded_w, padded_h, width, height) + blocks


def pvr2(width, height, pixel_type, data, declared_length=None):
    header = struct.pack("<IIIIIIIIIIII", 52, height, width, 0, pixel_type,
                         len(data) if declared_length is None else declared_length,
                         32, 0, 0, 0, 0, 0)
    header = header[:44] + b"PVR!" + struct.pack("<I", 1)
    return header + data


def pvr3(width, height, pixel_format, data, mip_count=1, flags=0, metadata=b""):
    header = struct.pack("<IIQIIIIIIIII", 0x03525650, flags, pixel_format, 0, 0, height, width, 1, 1, 1,
                         mip_count, len(metadata))
    return header + metadata + data


def pvrtc_block(low_colour, high_colour, modulation=0):
    # Colour word: low half opaque 5-5-4 (bit 0, the mode, clear), high half
    # opaque 5-5-5.
    word = low_colour | (high_colour << 16)
    return struct.pack("<II", modulation, word)


def opaque_low(r5, g5, b4):
    return 0x8000 | (r5 << 10) | (g5 << 5) | (b4 << 1)


def opaque_high(r5, g5, b5):
    return 0x8000 | (r5 << 10) | (g5 << 5) | b5


def tga(image_type, width, height, depth, pixels, top_left=False):
    header = bytearray(18)
    header[2] = image_type
    struct.pack_into("<HH", header, 12, width, height)
    header[16] = depth
    header[17] = 0x20 if top_left else 0
    return bytes(header) + pixels


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {}

    # DXT1 8 x 8 with levels 8, 4, 2 and 1 (each smaller level one block of white).
    white = dxt_colour_block(0xFFFF)
    files["dxt1_quadrants.dds"] = dds(8, 8, b"DXT1", [
        quadrant_blocks(lambda q: dxt_colour_block(QUADRANTS_565[q])), white, white, white], 4)
    # DXT5: the quadrants' alpha indices 0, 1, 7 and 2 give 255, 0, 36 and 218.
    files["dxt5_alpha.dds"] = dds(8, 8, b"DXT5", [
        quadrant_blocks(lambda q: dxt5_alpha_block([0, 1, 7, 2][q]) + dxt_colour_block(QUADRANTS_565[q]))], 1)
    # DXT1 6 x 8: two blocks a row (the second partial), green then red.
    files["dxt1_6x8.dds"] = dds(6, 8, b"DXT1", [
        (dxt_colour_block(0x07E0) + dxt_colour_block(0xF800)) * 2], 1)

    files["atc_rgb_quadrants.ktx"] = ktx(0x8C92, 8, 8, [quadrant_blocks(atc_rgb_block)])
    # A level count of 0 (make the smaller levels when loading): one level stored.
    files["atc_count_zero.ktx"] = ktx(0x8C92, 8, 8, [quadrant_blocks(atc_rgb_block)], declared_levels=0)

    files["etc1_quadrants.pkm"] = pkm(8, 8, quadrant_blocks(lambda q: etc1_individual_block(*ETC_QUADRANTS[q])))
    files["etc1_5x5.pkm"] = pkm(5, 5, quadrant_blocks(lambda q: etc1_individual_block(*ETC_QUADRANTS[q])))

    # PVR version 2, RGBA8888 8 x 8 with levels 8, 4, 2 and 1: level n is filled
    # with the byte value 10 * (n + 1).
    levels = [bytes([10 * (n + 1)]) * (s * s * 4) for n, s in enumerate([8, 4, 2, 1])]
    files["rgba8888_levels.pvr"] = pvr2(8, 8, 0x12, b"".join(levels))
    # PVRTC 4 bpp 8 x 8: a 2 x 2 grid of blocks, twiddled (row bit lowest):
    # blocks (0,0) red, (0,1) green, (1,0) blue, (1,1) white; modulation 0
    # shows the low colours, all threes the high colour (yellow).
    red, green, blue, white5 = opaque_low(31, 0, 0), opaque_low(0, 31, 0), opaque_low(0, 0, 15), opaque_low(31, 31, 15)
    yellow = opaque_high(31, 31, 0)
    files["pvrtc4_blocks.pvr"] = pvr2(8, 8, 0x19, b"".join(pvrtc_block(c, yellow) for c in [red, green, blue, white5]))
    files["pvrtc4_high.pvr"] = pvr2(8, 8, 0x19, pvrtc_block(red, yellow, 0xFFFFFFFF) * 4)
    # PVR version 3, ETC1 8 x 8 with three levels of 2 x 2, 1 and 1 blocks;
    # level n has every block of ETC_QUADRANTS[n].
    etc_levels = [etc1_individual_block(*ETC_QUADRANTS[n]) * blocks for n, blocks in enumerate([4, 1, 1])]
    files["etc1_levels_v3.pvr"] = pvr3(8, 8, 6, b"".join(etc_levels), mip_count=3, metadata=b"meta")
    rgba = struct.unpack("<Q", b"rgba" + bytes([8, 8, 8, 8]))[0]
    files["rgba8888_v3.pvr"] = pvr3(2, 2, rgba, bytes([1, 2, 3, 4]) * 4)

    # TGA: 3 x 2 pixels, rows stored bottom first as written (no flag).
    bgr = bytes(b for i in range(6) for b in (10 * i, 100 + i, 200 + i))
    files["true_colour_24.tga"] = tga(2, 3, 2, 24, bgr)
    files["true_colour_24_top_left.tga"] = tga(2, 3, 2, 24, bgr, top_left=True)
    files["grey_8.tga"] = tga(3, 3, 2, 8, bytes(range(50, 56)))
    # Run-length, 32 bits: a run of 4 of one pixel, then 2 raw pixels.
    files["run_length_32.tga"] = tga(10, 3, 2, 32, bytes([0x83, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12]))

    hostile = {}
    hostile["tga_one_byte_short.tga"] = tga(2, 3, 2, 24, bgr[:-1])
    hostile["tga_run_length_cut.tga"] = tga(10, 3, 2, 32, bytes([0x83, 1, 2, 3, 4, 0x01, 5, 6]))
    hostile["tga_huge.tga"] = tga(2, 0x7FFF, 0x7FFF, 32, bytes(16))
    # 18 bytes: a run-length header of 8192 x 8192 at 255 bits per pixel.
    hostile["tga_run_length_depth_255.tga"] = tga(10, 8192, 8192, 255, b"")
    # Within every size cap, but one run packet cannot fill 8192 x 8192 pixels.
    hostile["tga_run_length_one_packet.tga"] = tga(10, 8192, 8192, 32, bytes([0xFF, 1, 2, 3, 4]))
    hostile["dds_level_past_end.dds"] = files["dxt1_quadrants.dds"][:-4]
    hostile["dds_huge.dds"] = dds(0x40000000, 4, b"DXT1", [white], 1)
    hostile["ktx_level_past_end.ktx"] = files["atc_rgb_quadrants.ktx"][:-1]
    hostile["ktx_key_value_past_end.ktx"] = ktx(0x8C92, 8, 8, [quadrant_blocks(atc_rgb_block)], key_value=b"")[:60] + \
        struct.pack("<I", 0x7FFFFFF0) + quadrant_blocks(atc_rgb_block)
    hostile["pkm_blocks_missing.pkm"] = files["etc1_quadrants.pkm"][:-8]
    hostile["pvr_declared_length_short.pvr"] = pvr2(8, 8, 0x12, levels[0], declared_length=100)
    hostile["pvrtc_too_short.pvr"] = pvr2(8, 8, 0x19, pvrtc_block(red, yellow) * 3)
    hostile["pvr_v3_metadata_past_end.pvr"] = pvr3(2, 2, rgba, bytes(16))[:48] + struct.pack("<I", 0x7FFFFFFF) + bytes(16)
    hostile["pvr_v3_too_many_levels.pvr"] = pvr3(2, 2, rgba, bytes(16), mip_count=40)

    # Blocks cut by the picture's edge: ATC 6 x 6, a 2 x 2 grid of blocks.
    files["atc_rgb_6x6.ktx"] = ktx(0x8C92, 6, 6, [quadrant_blocks(atc_rgb_block)])

    # Uncompressed DDS read through their masks; tests/rendering/CompressedImageTest.cpp
    # computes each pixel from masked_value(). Flags: 0x40 RGB, 0x1 alpha,
    # 0x20000 luminance, 0x2 alpha only.
    files["masked_argb8888.dds"] = dds_masked(
        3, 2, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x41,
        [masked_level(3, 2, 32, 0), masked_level(1, 1, 32, 1)])
    files["masked_bgr888.dds"] = dds_masked(3, 2, 24, (0xFF, 0xFF00, 0xFF0000, 0), 0x40,
                                            [masked_level(3, 2, 24, 0)])
    files["masked_a1r5g5b5.dds"] = dds_masked(3, 2, 16, (0x7C00, 0x3E0, 0x1F, 0x8000), 0x41,
                                              [masked_level(3, 2, 16, 0)])
    files["masked_r5g6b5.dds"] = dds_masked(3, 2, 16, (0xF800, 0x7E0, 0x1F, 0), 0x40,
                                            [masked_level(3, 2, 16, 0)])
    files["masked_l8a8.dds"] = dds_masked(3, 2, 16, (0xFF, 0, 0, 0xFF00), 0x20001,
                                          [masked_level(3, 2, 16, 0)])
    files["masked_a8.dds"] = dds_masked(3, 2, 8, (0, 0, 0, 0xFF), 0x2, [masked_level(3, 2, 8, 0)])

    # PVR version 3 levels as the format sizes them: ETC1 8 x 8 with its full
    # chain (4, 1, 1, 1 blocks); ETC1 10 x 7 (3 x 2 blocks, the last column and
    # row cut); RGBA8888 8 x 2 with levels 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    chain = [etc1_individual_block(*ETC_QUADRANTS[n]) * blocks for n, blocks in enumerate([4, 1, 1, 1])]
    files["etc1_full_chain_v3.pvr"] = pvr3(8, 8, 6, b"".join(chain), mip_count=4)
    files["etc1_10x7_v3.pvr"] = pvr3(10, 7, 6, b"".join(
        etc1_individual_block(*ETC_QUADRANTS[(bx + by) % 4]) for by in range(2) for bx in range(3)))
    files["rgba8888_8x2_levels_v3.pvr"] = pvr3(8, 2, rgba, b"".join(
        bytes([10 * (n + 1)]) * (w * h * 4) for n, (w, h) in enumerate([(8, 2), (4, 1), (2, 1), (1, 1)])),
        mip_count=4)

    # Files the engine cannot read as they are meant: refused with a line.
    hostile["dds_dx10_header.dds"] = dds_masked(4, 4, 0, (0, 0, 0, 0), 0x4, [bytes(20 + 64)])[:84] + \
        b"DX10" + dds_masked(4, 4, 0, (0, 0, 0, 0), 0x4, [bytes(20 + 64)])[88:]
    hostile["dds_no_pixel_format.dds"] = dds_masked(4, 4, 32, (0, 0, 0, 0), 0, [bytes(64)])
    hostile["dds_mask_wider_than_pixel.dds"] = dds_masked(4, 4, 16, (0xFF0000, 0xFF00, 0xFF, 0), 0x40, [bytes(32)])
    volume = bytearray(dds(4, 4, b"DXT1", [white * 2], 1))
    struct.pack_into("<I", volume, 8, 0x800000)
    struct.pack_into("<I", volume, 24, 2)
    hostile["dds_volume.dds"] = bytes(volume)
    hostile["ktx_cube_map.ktx"] = ktx(0x8C92, 8, 8, [quadrant_blocks(atc_rgb_block) * 6], faces=6)
    hostile["pvr_v3_cube_map.pvr"] = pvr3(2, 2, rgba, bytes(16 * 6))[:40] + struct.pack("<I", 6) + \
        pvr3(2, 2, rgba, bytes(16 * 6))[44:]
    hostile["pvr_v2_twiddled_rgba.pvr"] = pvr2(8, 8, 0x212, levels[0])
    # Cut where a level ends: fewer bytes than the header declares.
    hostile["pvr_v2_cut_after_a_level.pvr"] = files["rgba8888_levels.pvr"][:52 + len(levels[0])]

    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    for name, data in hostile.items():
        with open(os.path.join(HOSTILE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
