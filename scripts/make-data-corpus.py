#!/usr/bin/python3
"""Writes the reference corpus of the data readers into tests/data/corpus/.

Each file is made by a writer that does not share code with the engine:
Python's plistlib (property lists, XML and binary) and json (the replies of
the camera server and the weather service), and, for the bitmap-font
descriptors, writers made here from the BMFont format's published
description (text and binary "BMF" version 3). Beside each file, NAME.expected
says what the engine's reader must make of it, in a plain text that the
tests read without Python:

    # comment
    refused                    the reader must refuse the file, with a line
    complete N                 the first N bytes hold the whole content:
                               only blanks follow (property lists, JSON)
    PATH<TAB>KIND<TAB>VALUE    one value of the reading (property lists, JSON)

PATH is "$" for the top value, then "/" and a key or an index per level;
KIND is map, vector, string, int, double, bool or null, and a map or vector
gives its count as VALUE. Keys and texts are written as their UTF-8 bytes,
every byte below 0x20, "\\", "/" and 0x7F as \\xHH.

A bitmap-font descriptor's reading is a list of items, each with the offset
at which the file has told it whole (the end of its line, or of its block):

    ends O1 O2 ...             the offsets at which a record (line or block) ends
    height<TAB>AT<TAB>N        the line height
    padding<TAB>AT<TAB>T R B L the padding
    atlas<TAB>AT<TAB>NAME      the picture of page 0
    char<TAB>AT<TAB>ID X Y W H XOFFSET YOFFSET XADVANCE
    kerning<TAB>AT<TAB>FIRST SECOND AMOUNT

tests/data/corpus/base64/cases.txt is a table of base64 texts and what
Python's base64 decodes them to under the engine's rules (see base64_cases).

Run from anywhere: python3 scripts/make-data-corpus.py
"""
import base64
import binascii
import datetime
import json
import os
import plistlib
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus")
HEADER = "# made by scripts/make-data-corpus.py\n"


def escaped(data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    out = bytearray()
    for byte in data:
        if byte < 0x20 or byte in (0x5C, 0x2F, 0x7F):
            out += b"\\x%02x" % byte
        else:
            out.append(byte)
    return out.decode("utf-8")


def write(folder, name, data, expected):
    os.makedirs(os.path.join(OUT, folder), exist_ok=True)
    with open(os.path.join(OUT, folder, name), "wb") as out:
        out.write(data)
    with open(os.path.join(OUT, folder, name + ".expected"), "w", encoding="utf-8", newline="\n") as out:
        out.write(HEADER + "".join(line + "\n" for line in expected))


def complete_length(data):
    """The length of the content without the blanks that follow it."""
    return len(data.rstrip(b" \t\r\n"))


# ---------------------------------------------------------------------------
# Property lists: the engine's reading of plistlib's values. A text becomes a
# string, a boolean a bool, an integer an int (its low 32 bits, signed), a
# real a double, a dictionary a map and an array a vector; dates, data and
# identifiers are left out, and so is every entry or element that holds one.

def plist_lines(value, path, lines):
    if isinstance(value, bool):
        lines.append("%s\tbool\t%s" % (path, "true" if value else "false"))
    elif isinstance(value, int):
        low = value & 0xFFFFFFFF
        lines.append("%s\tint\t%d" % (path, low - (1 << 32) if low >= 1 << 31 else low))
    elif isinstance(value, float):
        lines.append("%s\tdouble\t%r" % (path, value))
    elif isinstance(value, str):
        lines.append("%s\tstring\t%s" % (path, escaped(value)))
    elif isinstance(value, dict):
        kept = {k: v for k, v in value.items() if plist_kept(v)}
        lines.append("%s\tmap\t%d" % (path, len(kept)))
        for key, item in kept.items():
            plist_lines(item, path + "/" + escaped(key), lines)
    elif isinstance(value, list):
        kept = [v for v in value if plist_kept(v)]
        lines.append("%s\tvector\t%d" % (path, len(kept)))
        for index, item in enumerate(kept):
            plist_lines(item, "%s/%d" % (path, index), lines)
    else:
        raise ValueError("no reading for %r" % (value,))


def plist_kept(value):
    return not isinstance(value, (bytes, bytearray, datetime.datetime, plistlib.UID))


def nested(depth):
    value = {"leaf": "底"}
    for level in range(depth):
        value = {"level %d" % level: [value]} if level % 2 else {"level %d" % level: value}
    return value


def property_lists():
    scalars = {
        "ascii": "Vallorin traffic cameras",
        "empty text": "",
        "non-ASCII": "Zürich – café Øresund ñ",
        "CJK": "东城区交通摄像头",
        "astral": "😀 emoji 𝄞",
        "markup": "<b>&amp; \"quoted\" 'single'</b>",
        "blanks": "line one\n\tline two",
        "zero": 0,
        "one": 1,
        "negative": -42,
        "int32 max": 2**31 - 1,
        "int32 min": -(2**31),
        "beyond 32 bits": 2**32 + 7,
        "int64 max": 2**63 - 1,
        "int64 min": -(2**63),
        "uint64 max": 2**64 - 1,
        "real": 3.25,
        "tiny real": 5e-324,
        "negative real": -1234.5678,
        "large real": 1.7976931348623157e308,
        "third": 1.0 / 3.0,
        "true": True,
        "false": False,
        "東京": "a CJK key",
    }
    containers = {
        "empty map": {},
        "empty vector": [],
        "cameras": [
            {"cameraid": 1, "name": "北二环", "latitude": 39.9489, "online": True},
            {"cameraid": 2, "name": "Ring road east", "latitude": -33.8688, "online": False},
        ],
        "matrix": [[1, 2, 3], [], [[4.5], ["five"]]],
        "deep": nested(40),
    }
    left_out = {
        "date": datetime.datetime(2024, 5, 17, 8, 30, 0),
        "data": b"\x00\x01\xfe\xff",
        "kept": "after the ones left out",
        "mixed": [1, b"bytes", "two", datetime.datetime(2001, 1, 1), 3],
    }
    lists = [
        ("scalars", scalars),
        ("containers", containers),
        ("left-out", left_out),
        ("empty", {}),
    ]
    for name, value in lists:
        for kind, fmt in (("xml", plistlib.FMT_XML), ("binary", plistlib.FMT_BINARY)):
            data = plistlib.dumps(value, fmt=fmt, sort_keys=False)
            lines = []
            plist_lines(value, "$", lines)
            complete = complete_length(data) if kind == "xml" else len(data)
            write("plist", "%s-%s.plist" % (name, kind), data, ["complete %d" % complete] + lines)
    # Identifiers exist in the binary form only.
    with_uid = {"uid": plistlib.UID(7), "name": "keyed archive"}
    data = plistlib.dumps(with_uid, fmt=plistlib.FMT_BINARY)
    lines = []
    plist_lines(with_uid, "$", lines)
    write("plist", "uid-binary.plist", data, ["complete %d" % len(data)] + lines)
    # A list whose top is an array: read as a vector.
    top = ["first", 2, {"three": 3.0}, [True]]
    for kind, fmt in (("xml", plistlib.FMT_XML), ("binary", plistlib.FMT_BINARY)):
        data = plistlib.dumps(top, fmt=fmt)
        lines = []
        plist_lines(top, "$", lines)
        complete = complete_length(data) if kind == "xml" else len(data)
        write("plist", "top-array-%s.plist" % kind, data, ["complete %d" % complete] + lines)


# ---------------------------------------------------------------------------
# JSON replies: RapidJSON's reading of json's texts. Integers that fit 64
# bits (signed or not) stay integers, others become doubles.

def json_lines(value, path, lines):
    if value is None:
        lines.append("%s\tnull\t" % path)
    elif isinstance(value, bool):
        lines.append("%s\tbool\t%s" % (path, "true" if value else "false"))
    elif isinstance(value, int):
        if -(2**63) <= value < 2**64:
            lines.append("%s\tint\t%d" % (path, value))
        else:
            lines.append("%s\tdouble\t%r" % (path, float(value)))
    elif isinstance(value, float):
        lines.append("%s\tdouble\t%r" % (path, value))
    elif isinstance(value, str):
        lines.append("%s\tstring\t%s" % (path, escaped(value)))
    elif isinstance(value, dict):
        lines.append("%s\tmap\t%d" % (path, len(value)))
        for key, item in value.items():
            json_lines(item, path + "/" + escaped(key), lines)
    elif isinstance(value, list):
        lines.append("%s\tvector\t%d" % (path, len(value)))
        for index, item in enumerate(value):
            json_lines(item, "%s/%d" % (path, index), lines)


def json_reply(name, value, **options):
    text = json.dumps(value, **options) + "\n"
    data = text.encode("utf-8")
    lines = []
    json_lines(json.loads(text), "$", lines)
    write("json", name, data, ["complete %d" % complete_length(data)] + lines)


def json_refused(name, data, why):
    write("json", name, data, ["# " + why, "refused"])


def replies():
    cameras = {"rel": [
        {"cameraid": "101", "name": "北二环安定门桥", "dpath": "rtsp://127.0.0.1:8554/101", "region": "东城区",
         "latitude": "39.9489", "longitude": "116.4074"},
        {"cameraid": "102", "name": "Ring road / exit 4", "dpath": "http://127.0.0.1/102.ts", "region": "西城区",
         "latitude": "-33.8688", "longitude": "151.2093"},
        {"cameraid": "103", "name": "", "dpath": "", "region": "", "latitude": "", "longitude": ""},
    ]}
    json_reply("camera-list.json", cameras, ensure_ascii=False)
    json_reply("camera-list-escaped.json", cameras, ensure_ascii=True, indent=2)
    links = {"rel": [
        {"fld_name": "春季车展", "fld_url": "http://127.0.0.1:1/ad?x=1&y=2", "fld_image": "http://127.0.0.1:1/p.png"},
        {"fld_name": "Tab\tquote\" backslash\\ slash/ newline\n", "fld_url": "", "fld_image": ""},
    ]}
    json_reply("links.json", links, ensure_ascii=False)
    weather = {"errNum": 0, "errMsg": "success", "retData": {
        "city": "北京", "pinyin": "beijing", "citycode": "101010100", "date": "15-02-11", "time": "11:00",
        "postCode": "100000", "longitude": 116.391, "latitude": 39.904, "altitude": "33", "weather": "晴转多云",
        "temp": "10", "l_tmp": "-4", "h_tmp": "10", "WD": "无持续风向", "WS": "微风(<10m/h)",
        "sunrise": "07:12", "sunset": "17:44"}}
    json_reply("weather.json", weather, ensure_ascii=False)
    json_reply("weather-escaped.json", weather, ensure_ascii=True)
    json_reply("weather-refused-key.json", {"errNum": 300202, "errMsg": "Missing apikey"})
    json_reply("astral.json", {"emoji": "😀 smile", "clef": "𝄞", "mixed": "a😀b东c"}, ensure_ascii=True)
    json_reply("numbers.json", {
        "zero": 0, "negative": -17, "int32 max": 2**31 - 1, "int32 min": -(2**31), "uint32 max": 2**32 - 1,
        "int64 max": 2**63 - 1, "int64 min": -(2**63), "uint64 max": 2**64 - 1, "beyond 64 bits": 2**64,
        "fraction": 0.1, "third": 1.0 / 3.0, "exponent": 6.02214076e23, "tiny": 5e-324, "huge": 1.7976931348623157e308,
        "negative zero": -0.0, "list": [1, -1, 2.5, -2.5, 1e-7]})
    json_reply("kinds.json", {"null": None, "true": True, "false": False, "empty text": "", "empty object": {},
                              "empty array": [], "nul inside": "a\u0000b", "controls": "\u0001\u001f\u007f"})
    deep = "bottom"
    for level in range(300):
        deep = [deep] if level % 2 else {"d": deep}
    json_reply("deep.json", {"deep": deep})

    # Not UTF-8: every one is refused.
    good = json.dumps({"name": "东城区", "weather": "多云"}, ensure_ascii=False).encode("utf-8")
    def inside_name(raw):
        return good.replace("东城区".encode("utf-8"), b"a" + raw + b"b", 1)
    json_refused("invalid-ff.json", inside_name(b"\xff"), "the byte 0xFF is never in UTF-8")
    json_refused("invalid-continuation.json", inside_name(b"\x80"), "a continuation byte alone")
    json_refused("invalid-overlong-2.json", inside_name(b"\xc0\xaf"), "'/' in two bytes (overlong)")
    json_refused("invalid-overlong-3.json", inside_name(b"\xe0\x80\xaf"), "'/' in three bytes (overlong)")
    json_refused("invalid-overlong-4.json", inside_name(b"\xf0\x82\x82\xac"), "U+20AC in four bytes (overlong)")
    json_refused("invalid-surrogate.json", inside_name(b"\xed\xa0\x80"), "U+D800 encoded (a surrogate)")
    json_refused("invalid-surrogate-pair.json", inside_name(b"\xed\xa0\xbd\xed\xb8\x80"),
                 "a surrogate pair encoded one half at a time (CESU-8)")
    json_refused("invalid-beyond-10ffff.json", inside_name(b"\xf4\x90\x80\x80"), "U+110000, past Unicode")
    json_refused("invalid-truncated.json", inside_name("东".encode("utf-8")[:2]), "a sequence cut short")
    json_refused("invalid-truncated-at-end.json", good.replace("多云".encode("utf-8"), "多云".encode("utf-8")[:5]),
                 "a sequence cut short by the closing quote")
    json_refused("invalid-in-key.json", good.replace(b'"name"', b'"n\xe4me"'), "Latin-1 in a key")
    json_refused("invalid-lone-low-surrogate-escape.json", b'{"name":"a\\udc00b"}',
                 "an escaped low surrogate with no high one before it")
    json_refused("invalid-lone-high-surrogate-escape.json", b'{"name":"a\\ud800b"}',
                 "an escaped high surrogate with no low one after it")


# ---------------------------------------------------------------------------
# BMFont descriptors, from the format's published description.

class Font:
    def __init__(self, face, line_height, padding, pages, chars, kernings):
        self.face = face
        self.line_height = line_height
        self.padding = padding  # up, right, down, left
        self.pages = pages
        self.chars = chars  # (id, x, y, width, height, xoffset, yoffset, xadvance, page)
        self.kernings = kernings  # (first, second, amount)

    def refused(self):
        return any(c[8] != 0 for c in self.chars)


def text_font(font, newline="\n", final_newline=True):
    lines = [
        ('info face="%s" size=32 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
         'padding=%d,%d,%d,%d spacing=1,1 outline=0' % ((font.face,) + font.padding), None),
        ("common lineHeight=%d base=26 scaleW=256 scaleH=256 pages=%d packed=0 alphaChnl=1 redChnl=0 "
         "greenChnl=0 blueChnl=0" % (font.line_height, len(font.pages)), None),
    ]
    for index, page in enumerate(font.pages):
        lines.append(('page id=%d file="%s"' % (index, page), ("atlas", page) if index == 0 else None))
    lines.append(("chars count=%d" % len(font.chars), None))
    for c in font.chars:
        lines.append(("char id=%-5d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d "
                      "xadvance=%-5d page=%d  chnl=15" % c, ("char",) + c[:8]))
    if font.kernings:
        lines.append(("kernings count=%d" % len(font.kernings), None))
    for k in font.kernings:
        lines.append(("kerning first=%-3d second=%-3d amount=%d" % k, ("kerning",) + k))
    data = b""
    items = []
    ends = []
    for number, (line, item) in enumerate(lines):
        data += line.encode("utf-8")
        if number + 1 < len(lines) or final_newline:
            data += newline.encode("ascii")
        ends.append(len(data))
        at = len(data)
        if number == 0:
            items.append("padding\t%d\t%d %d %d %d" % ((at,) + font.padding))
        elif number == 1:
            items.append("height\t%d\t%d" % (at, font.line_height))
        elif item:
            items.append(font_item(item, at))
    return data, ends, items


def font_item(item, at):
    if item[0] == "atlas":
        return "atlas\t%d\t%s" % (at, escaped(item[1]))
    return "%s\t%d\t%s" % (item[0], at, " ".join(str(v) for v in item[1:]))


def binary_font(font):
    def block(kind, content):
        return struct.pack("<BI", kind, len(content)) + content

    info = struct.pack("<hBBHBBBBBBBB", 32, 0x80 | 0x40, 0, 100, 1, *font.padding, 1, 1, 0)
    info += font.face.encode("utf-8") + b"\0"
    common = struct.pack("<HHHHHBBBBB", font.line_height, 26, 256, 256, len(font.pages), 0, 1, 0, 0, 0)
    names = [page.encode("utf-8") for page in font.pages]
    width = max(len(name) for name in names)
    if any(len(name) != width for name in names):
        raise ValueError("the binary form's page names share one length")
    pages = b"".join(name + b"\0" for name in names)
    records = b"".join(struct.pack("<IHHHHhhhBB", *c, 15) for c in font.chars)
    pairs = b"".join(struct.pack("<IIh", *k) for k in font.kernings)
    data = b"BMF\x03"
    ends = [len(data)]
    items = []
    for kind, content in ((1, info), (2, common), (3, pages), (4, records), (5, pairs)):
        if kind == 5 and not font.kernings:
            continue
        data += block(kind, content)
        ends.append(len(data))
        at = len(data)
        if kind == 1:
            items.append("padding\t%d\t%d %d %d %d" % ((at,) + font.padding))
        elif kind == 2:
            items.append("height\t%d\t%d" % (at, font.line_height))
        elif kind == 3:
            items.append(font_item(("atlas", font.pages[0]), at))
        elif kind == 4:
            items += [font_item(("char",) + c[:8], at) for c in font.chars]
        else:
            items += [font_item(("kerning",) + k, at) for k in font.kernings]
    return data, ends, items


def bitmap_font(name, data, ends, items, refused):
    if refused:
        write("bmfont", name, data, ["# a character lies on a page other than 0", "refused"])
    else:
        write("bmfont", name, data, ["ends " + " ".join(str(e) for e in ends)] + items)


def bitmap_fonts():
    ascii_chars = []
    x = 1
    for code in list(range(32, 48)) + [65, 86, 84, 111, 0x7E]:
        ascii_chars.append((code, x, 1, 9, 17, code % 3 - 1, 7, 10, 0))
        x += 10
    ascii_kernings = [(65, 86, -3), (86, 65, -3), (84, 111, -2), (32, 65, 1)]
    ascii_font = Font("Arial", 32, (1, 2, 3, 4), ["ascii_0.png"], ascii_chars, ascii_kernings)

    cjk_chars = [
        (0x4E1C, 1, 1, 30, 31, 0, 2, 32, 0),    # 东
        (0x57CE, 32, 1, 30, 31, 1, 2, 32, 0),   # 城
        (0x533A, 63, 1, 29, 30, 1, 3, 32, 0),   # 区
        (0x00E9, 93, 1, 14, 24, 0, 6, 15, 0),   # é
        (0x20AC, 108, 1, 18, 22, -1, 8, 17, 0),  # €
        (0x1F600, 127, 1, 31, 31, 0, 1, 33, 0),  # an emoji, above 0xFFFF
        (0xFFFF, 159, 1, 2, 2, 0, 0, 3, 0),
    ]
    cjk_kernings = [(0x4E1C, 0x57CE, -1), (0x00E9, 0x20AC, 2), (0x1F600, 0x4E1C, -4)]
    cjk_font = Font("文泉驿微米黑", 34, (0, 0, 0, 0), ["东城_0.png"], cjk_chars, cjk_kernings)

    two_pages = ascii_chars[:4] + [(66, 1, 1, 9, 17, 0, 7, 10, 1)]
    two_pages_font = Font("Arial", 32, (0, 0, 0, 0), ["multi_0.png", "multi_1.png"], two_pages, [])
    page_zero_font = Font("Arial", 32, (0, 0, 0, 0), ["multi_0.png", "multi_1.png"], ascii_chars[:6],
                          ascii_kernings[:1])

    for name, font in (("ascii", ascii_font), ("cjk", cjk_font), ("two-pages", two_pages_font),
                       ("two-pages-page-0-used", page_zero_font)):
        bitmap_font("%s.fnt" % name, *text_font(font), font.refused())
        bitmap_font("%s-binary.fnt" % name, *binary_font(font), font.refused())
    bitmap_font("ascii-no-final-newline.fnt", *text_font(ascii_font, final_newline=False), False)
    bitmap_font("ascii-crlf.fnt", *text_font(ascii_font, newline="\r\n"), False)
    no_kerning = Font("Arial", 32, (0, 0, 0, 0), ["ascii_0.png"], ascii_chars[:3], [])
    bitmap_font("char-last-no-final-newline.fnt", *text_font(no_kerning, final_newline=False), False)


# ---------------------------------------------------------------------------
# Base64: what the engine decodes under RFC 4648, with the engine's own rules
# around it: bytes outside the alphabet are skipped (line feeds, blanks);
# padding is optional; the first "=" ends the data, and a digit after it is
# refused; a group of one digit is refused. The bits themselves are decoded
# by Python's base64.

ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def engine_base64(text):
    kept = bytes(b for b in text if b in ALPHABET or b == ord("="))
    digits, _, after = kept.partition(b"=")
    if any(b in ALPHABET for b in after) or len(digits) % 4 == 1:
        return None
    return base64.b64decode(digits + b"=" * (-len(digits) % 4), validate=True)


def base64_cases():
    cases = []
    # RFC 4648, section 10.
    for plain in (b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"foobar"):
        encoded = base64.b64encode(plain)
        cases.append(("RFC 4648 \"%s\"" % plain.decode(), encoded))
        cases.append(("RFC 4648 \"%s\" unpadded" % plain.decode(), encoded.rstrip(b"=")))
    # Every length 0 to 5 of a text of all bit patterns, with and without padding.
    source = bytes([0x00, 0xFF, 0x80, 0x7F, 0xA5])
    for length in range(6):
        encoded = base64.b64encode(source[:length])
        cases.append(("%d bytes" % length, encoded))
        cases.append(("%d bytes unpadded" % length, encoded.rstrip(b"=")))
    for length in range(6):
        digits = b"QUJDREVG"[:length]
        cases.append(("%d digits" % length, digits))
        cases.append(("%d digits and one =" % length, digits + b"="))
        cases.append(("%d digits and two =" % length, digits + b"=="))
    cases += [
        ("line feeds and blanks", b"Zm9v\nYm Fy\r\n"),
        ("a zero byte", b"Zm\0"),
        ("bad characters", b"Zm9v*Ym%Fy"),
        ("url alphabet", b"-_-_"),
        ("= at once", b"=Zm9v"),
        ("= inside a group", b"Zm=9v"),
        ("digits after padding", b"Zg==Zm9v"),
        ("padding after a full group", b"Zm9v="),
        ("blanks after padding", b"Zg== \n"),
        ("one digit and padding", b"Zm9vZ==="),
        ("nonzero pad bits", b"Zh=="),
        ("every value", base64.b64encode(bytes(range(256)))),
    ]
    lines = []
    for name, text in cases:
        out = engine_base64(text)
        python = "refused" if out is None else out.hex()
        lines.append("%s\t%s\t%s" % (name, text.hex(), python if out is None or out else "empty"))
        # The plain reference agrees wherever the padding is whole and the text is clean.
        if b"=" in text and len(text) % 4 == 0 and all(b in ALPHABET + b"=" for b in text):
            try:
                plain = base64.b64decode(text, validate=True)
            except binascii.Error:
                plain = None
            if plain is not None and out is not None and plain != out:
                raise ValueError("%s: the engine's rules disagree with base64" % name)
    os.makedirs(os.path.join(OUT, "base64"), exist_ok=True)
    with open(os.path.join(OUT, "base64", "cases.txt"), "w", newline="\n") as out:
        out.write(HEADER + "# name<TAB>text as hex<TAB>bytes as hex, \"empty\" or \"refused\"\n")
        out.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    property_lists()
    replies()
    bitmap_fonts()
    base64_cases()
