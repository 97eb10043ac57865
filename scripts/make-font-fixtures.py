#!/usr/bin/python3
"""Draws the font fixtures of the scene tests into tests/data/fonts:

- dejavu-24.png, dejavu-24.fnt and dejavu-24-binary.fnt: a bitmap font of
  DejaVu Sans at 24 pixels, the printable ASCII characters packed on one
  256 x 256 picture, described once in the text form and once in the binary
  ("BMF") form, with a few of the face's kerning pairs;
- digits.png and digits.plist: a character map of the ten digits in one row
  of 16 x 32 cells (160 x 32 pixels), first character "0".

Needs Debian's python3 with python3-pil, and fonts-dejavu-core (scripts/install-deps.sh).
Usage: scripts/make-font-fixtures.py
"""
import os
import struct

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
SIZE = 24
PAGE = 256
KERNED = ["AV", "VA", "To", "LT", "Yo"]

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "fonts")


def white_on_coverage(coverage):
    picture = Image.new("RGBA", coverage.size, (255, 255, 255, 0))
    picture.putalpha(coverage)
    return picture


def bitmap_font():
    font = ImageFont.truetype(FONT, SIZE)
    ascent, descent = font.getmetrics()
    coverage = Image.new("L", (PAGE, PAGE), 0)
    chars = []
    x, y, row_height = 1, 1, 0
    for code in range(32, 127):
        ch = chr(code)
        # The ink's box relative to the pen at the top of the line.
        glyph = Image.new("L", (SIZE * 3, SIZE * 3), 0)
        ImageDraw.Draw(glyph).text((SIZE, SIZE), ch, font=font, fill=255, anchor="la")
        box = glyph.getbbox()
        left, top, width, height = 0, 0, 0, 0
        if box:
            left, top, width, height = box[0] - SIZE, box[1] - SIZE, box[2] - box[0], box[3] - box[1]
        if x + width + 1 > PAGE:
            x, y, row_height = 1, y + row_height + 1, 0
        if box:
            coverage.paste(glyph.crop(box), (x, y))
        chars.append(dict(id=code, x=x, y=y, width=width, height=height, xoffset=left, yoffset=top,
                          xadvance=round(font.getlength(ch))))
        x += width + 1
        row_height = max(row_height, height)
    kerning = []
    for pair in KERNED:
        amount = round(font.getlength(pair) - font.getlength(pair[0]) - font.getlength(pair[1]))
        if amount:
            kerning.append((ord(pair[0]), ord(pair[1]), amount))
    white_on_coverage(coverage).save(os.path.join(OUT, "dejavu-24.png"))
    line_height = ascent + descent

    text = ['info face="DejaVu Sans" size=%d bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
            'padding=0,0,0,0 spacing=1,1' % SIZE,
            "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0" % (line_height, ascent, PAGE, PAGE),
            'page id=0 file="dejavu-24.png"',
            "chars count=%d" % len(chars)]
    for c in chars:
        text.append("char id=%(id)d x=%(x)d y=%(y)d width=%(width)d height=%(height)d xoffset=%(xoffset)d "
                    "yoffset=%(yoffset)d xadvance=%(xadvance)d page=0 chnl=15" % c)
    text.append("kernings count=%d" % len(kerning))
    for first, second, amount in kerning:
        text.append("kerning first=%d second=%d amount=%d" % (first, second, amount))
    with open(os.path.join(OUT, "dejavu-24.fnt"), "w") as out:
        out.write("\n".join(text) + "\n")

    def block(kind, content):
        return struct.pack("<BI", kind, len(content)) + content

    info = struct.pack("<hBBHBBBBBBBB", SIZE, 0x80, 0, 100, 1, 1, 0, 0, 0, 0, 1, 1) + b"DejaVu Sans\0"
    common = struct.pack("<HHHHHBBBBB", line_height, ascent, PAGE, PAGE, 1, 0, 0, 0, 0, 0)
    pages = b"dejavu-24.png\0"
    records = b"".join(struct.pack("<IHHHHhhhBB", c["id"], c["x"], c["y"], c["width"], c["height"],
                                   c["xoffset"], c["yoffset"], c["xadvance"], 0, 15) for c in chars)
    pairs = b"".join(struct.pack("<IIh", first, second, amount) for first, second, amount in kerning)
    binary = b"BMF\x03" + block(1, info) + block(2, common) + block(3, pages) + block(4, records) + block(5, pairs)
    with open(os.path.join(OUT, "dejavu-24-binary.fnt"), "wb") as out:
        out.write(binary)


def character_map():
    font = ImageFont.truetype(MONO, 26)
    coverage = Image.new("L", (160, 32), 0)
    pen = ImageDraw.Draw(coverage)
    for i in range(10):
        pen.text((i * 16 + 8, 26), str(i), font=font, fill=255, anchor="ms")
    white_on_coverage(coverage).save(os.path.join(OUT, "digits.png"))
    with open(os.path.join(OUT, "digits.plist"), "w") as out:
        out.write("""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>textureFilename</key>
    <string>digits.png</string>
    <key>itemWidth</key>
    <integer>16</integer>
    <key>itemHeight</key>
    <integer>32</integer>
    <key>firstChar</key>
    <integer>48</integer>
</dict>
</plist>
""")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    bitmap_font()
    character_map()
