#!/usr/bin/python3
"""Draws the application's pictures into Resources/ as PNG files, at the sizes
the screens lay them out at on the 640-point-wide design resolution, in the
application's colours. Everything is drawn four times larger and scaled down,
which smooths the edges. Run: /usr/bin/python3 scripts/make-app-pictures.py"""
import math
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Resources")
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
LATIN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

SS = 4  # supersampling factor

BLUE = (0, 129, 198)
CYAN = (0, 179, 219)
PAGE = (239, 239, 239)
TEXT = (89, 87, 87)
LINE = (214, 214, 214)
WHITE = (255, 255, 255)
CLEAR = (0, 0, 0, 0)


def rgba(colour, alpha=255):
    return tuple(colour[:3]) + (alpha,)


class Canvas:
    """A picture drawn at SS times its size, in coordinates of the final size."""

    def __init__(self, width, height, background=CLEAR):
        self.size = (width, height)
        self.image = Image.new("RGBA", (width * SS, height * SS), background)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def s(values):
        return [v * SS for v in values]

    def paint(self, action):
        """Draws on a clear layer and lays it over the picture, so that
        translucent colours blend with what is below."""
        layer = Image.new("RGBA", self.image.size, CLEAR)
        action(ImageDraw.Draw(layer))
        self.image.alpha_composite(layer)

    def rounded(self, box, radius, fill=None, outline=None, width=0):
        self.paint(lambda d: d.rounded_rectangle(self.s(box), radius * SS, fill=fill, outline=outline,
                                                 width=int(width * SS)))

    def rect(self, box, fill):
        self.paint(lambda d: d.rectangle(self.s(box), fill=fill))

    def ellipse(self, box, fill=None, outline=None, width=0):
        self.paint(lambda d: d.ellipse(self.s(box), fill=fill, outline=outline, width=int(width * SS)))

    def arc(self, box, start, end, fill, width):
        self.paint(lambda d: d.arc(self.s(box), start, end, fill=fill, width=int(width * SS)))

    def polygon(self, points, fill):
        self.paint(lambda d: d.polygon([(x * SS, y * SS) for x, y in points], fill=fill))

    def line(self, points, fill, width, round_ends=True):
        scaled = [(x * SS, y * SS) for x, y in points]
        r = width * SS / 2

        def action(d):
            d.line(scaled, fill=fill, width=int(width * SS), joint="curve")
            if round_ends:
                for x, y in scaled:
                    d.ellipse([x - r, y - r, x + r, y + r], fill=fill)

        self.paint(action)

    def text(self, centre, text, size, fill, font_path=CJK_FONT):
        if not os.path.exists(font_path):
            return False
        font = ImageFont.truetype(font_path, int(size * SS))
        left, top, right, bottom = self.draw.textbbox((0, 0), text, font=font)
        x = centre[0] * SS - (right - left) / 2 - left
        y = centre[1] * SS - (bottom - top) / 2 - top
        self.paint(lambda d: d.text((x, y), text, fill=fill, font=font))
        return True

    def vertical_gradient(self, top, bottom):
        width, height = self.image.size
        for y in range(height):
            t = y / max(1, height - 1)
            colour = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            self.draw.line([(0, y), (width, y)], fill=rgba(colour))

    def save(self, name):
        picture = self.image.resize(self.size, Image.LANCZOS)
        picture.save(os.path.join(OUT, name), optimize=True)


# Title bar icons (72 x 72, white on the blue bar).

def back_arrow():
    c = Canvas(72, 72)
    c.line([(40, 20), (24, 36), (40, 52)], rgba(WHITE), 6)
    c.save("jiantou.png")


def share_icon():
    c = Canvas(72, 72)
    nodes = [(46, 22), (24, 36), (46, 50)]
    c.line([nodes[0], nodes[1]], rgba(WHITE), 4)
    c.line([nodes[1], nodes[2]], rgba(WHITE), 4)
    for x, y in nodes:
        c.ellipse([x - 7, y - 7, x + 7, y + 7], fill=rgba(WHITE))
    c.save("17souchang.png")


# The strip under the map, its region selector and its search box.

def strip():
    c = Canvas(640, 90, rgba(WHITE))
    c.rect([0, 88, 640, 90], rgba(LINE))
    c.save("back.png")


def region_button():
    c = Canvas(200, 64)
    c.rounded([1, 1, 199, 63], 12, fill=rgba(PAGE), outline=rgba(LINE), width=2)
    c.polygon([(160, 27), (180, 27), (170, 39)], rgba(BLUE))
    c.save("qu.png")


def search_box():
    c = Canvas(380, 64)
    c.rounded([1, 1, 379, 63], 31, fill=rgba(WHITE), outline=rgba(LINE), width=2)
    c.save("search.png")


def search_icon():
    c = Canvas(44, 44)
    grey = rgba((150, 150, 150))
    c.ellipse([8, 8, 30, 30], outline=grey, width=4)
    c.line([(27, 27), (36, 36)], grey, 5)
    c.save("11sousuo.png")


# List rows: location pin, play button, divider.

def location_pin():
    c = Canvas(36, 44)
    c.ellipse([4, 2, 32, 30], fill=rgba(BLUE))
    c.polygon([(6, 22), (30, 22), (18, 42)], rgba(BLUE))
    c.ellipse([12, 10, 24, 22], fill=rgba(WHITE))
    c.save("12dinwei.png")


def play_button():
    c = Canvas(44, 44)
    c.ellipse([2, 2, 42, 42], outline=rgba(BLUE), width=3)
    c.polygon([(18, 13), (18, 31), (32, 22)], rgba(BLUE))
    c.save("13bofang.png")


def divider():
    c = Canvas(640, 2, rgba(LINE))
    c.save("14xian.png")


# Advertising placeholders shown until the real pictures arrive.

def advert(name, width, height, top, bottom, label):
    c = Canvas(width, height)
    c.vertical_gradient(top, bottom)
    # A picture glyph: a frame with a sun and two hills.
    cx, cy = width / 2, height / 2 - 14
    fw, fh = 96, 70
    frame = [cx - fw / 2, cy - fh / 2, cx + fw / 2, cy + fh / 2]
    c.rounded(frame, 10, outline=rgba(WHITE, 230), width=4)
    c.ellipse([cx + 14, cy - 24, cx + 30, cy - 8], fill=rgba(WHITE, 230))
    c.polygon([(cx - 38, cy + 27), (cx - 12, cy - 4), (cx + 10, cy + 27)], rgba(WHITE, 230))
    c.polygon([(cx - 4, cy + 27), (cx + 18, cy + 4), (cx + 40, cy + 27)], rgba(WHITE, 190))
    c.text((cx, cy + fh / 2 + 28), label, 24, rgba(WHITE))
    c.save(name)


# The intro's enter button.

def enter_button():
    c = Canvas(280, 84)
    c.rounded([2, 6, 278, 82], 38, fill=rgba((0, 0, 0), 40))
    c.rounded([2, 2, 278, 78], 38, fill=rgba(BLUE))
    if not c.text((140, 40), "立即进入", 32, rgba(WHITE)):
        c.line([(120, 24), (140, 40), (120, 56)], rgba(WHITE), 6)
    c.save("jinru.png")


# The message box panel: message on top, two buttons below.

def panel():
    c = Canvas(560, 240)
    c.rounded([4, 8, 556, 238], 22, fill=rgba((0, 0, 0), 30))
    c.rounded([2, 2, 558, 234], 22, fill=rgba(WHITE), outline=rgba(LINE), width=2)
    c.rect([24, 99, 536, 101], rgba(LINE))
    c.rect([279, 116, 281, 206], rgba(LINE))
    c.save("kuangkuang.png")


# Intro slides (640 x 1136): three distinct full-screen pictures.

def slide_base(top, bottom, title, subtitle, index):
    c = Canvas(640, 1136)
    c.vertical_gradient(top, bottom)
    # Soft circles for depth.
    c.ellipse([-160, -120, 360, 400], fill=rgba(WHITE, 18))
    c.ellipse([360, 760, 820, 1220], fill=rgba(WHITE, 14))
    c.text((320, 770), title, 60, rgba(WHITE), CJK_FONT)
    c.text((320, 850), subtitle, 30, rgba(WHITE, 220), CJK_FONT)
    for i in range(3):
        x = 296 + i * 24
        if i == index:
            c.rounded([x - 12, 944, x + 12, 956], 6, fill=rgba(WHITE))
        else:
            c.ellipse([x - 6, 944, x + 6, 956], fill=rgba(WHITE, 120))
    return c


def camera_glyph(c, cx, cy):
    """A street camera on a wall arm, looking down-right, with signal arcs."""
    white = rgba(WHITE)
    c.rounded([cx - 150, cy - 20, cx - 126, cy + 190], 10, fill=white)
    c.rounded([cx - 140, cy - 6, cx - 40, cy + 14], 10, fill=white)
    c.rounded([cx - 60, cy - 40, cx - 30, cy + 30], 8, fill=white)
    body = [(cx - 40, cy - 70), (cx + 110, cy - 50), (cx + 100, cy + 30), (cx - 40, cy + 10)]
    c.polygon(body, white)
    c.rounded([cx - 50, cy - 86, cx + 124, cy - 60], 12, fill=white)
    c.ellipse([cx + 76, cy - 44, cx + 136, cy + 16], fill=white)
    c.ellipse([cx + 88, cy - 32, cx + 124, cy + 4], fill=rgba(BLUE))
    c.ellipse([cx + 98, cy - 22, cx + 114, cy - 6], fill=rgba((150, 220, 255)))
    c.ellipse([cx - 20, cy - 40, cx - 6, cy - 26], fill=rgba((80, 220, 120)))
    for r in (40, 70):
        c.arc([cx + 150 - r, cy - 14 - r, cx + 150 + r, cy - 14 + r], -40, 40, rgba(WHITE, 200), 8)


def slide_one():
    c = slide_base((0, 129, 198), (0, 90, 150), "Vallorin", "城市实时路况 一目了然", 0)
    c.rounded([120, 230, 520, 630], 200, fill=rgba(WHITE, 28))
    camera_glyph(c, 300, 440)
    c.save("02g.png")


def slide_two():
    c = slide_base((0, 179, 219), (0, 120, 170), "地图找路口", "轻点地图上的摄像头 马上观看", 1)
    card = [110, 220, 530, 640]
    c.rounded(card, 36, fill=rgba(WHITE))
    grey = rgba((225, 232, 238))
    for x in (200, 330, 450):
        c.rect([x, card[1] + 10, x + 18, card[3] - 10], grey)
    for y in (300, 430, 560):
        c.rect([card[0] + 10, y, card[2] - 10, y + 18], grey)
    c.line([(150, 600), (260, 470), (400, 420), (500, 260)], rgba(CYAN), 14)
    for x, y, colour in ((210, 360, BLUE), (400, 300, (222, 120, 40)), (330, 520, BLUE)):
        c.ellipse([x - 30, y - 74, x + 30, y - 14], fill=rgba(colour))
        c.polygon([(x - 26, y - 34), (x + 26, y - 34), (x, y)], rgba(colour))
        c.ellipse([x - 12, y - 56, x + 12, y - 32], fill=rgba(WHITE))
    c.save("03g.png")


def slide_three():
    c = slide_base((40, 80, 160), (10, 40, 100), "高清直播", "看清每个路口 随手分享好友", 2)
    screen = [90, 260, 550, 580]
    c.rounded([screen[0] - 14, screen[1] - 14, screen[2] + 14, screen[3] + 14], 30, fill=rgba(WHITE, 40))
    c.rounded(screen, 20, fill=rgba((20, 30, 50)))
    # A road in perspective on the video.
    c.polygon([(250, 300), (390, 300), (520, 570), (120, 570)], rgba((70, 80, 100)))
    for i in range(5):
        y0 = 310 + i * 52
        c.rect([316, y0, 324, y0 + 26], rgba((240, 200, 60)))
    c.ellipse([270, 370, 370, 470], fill=rgba(WHITE, 230))
    c.polygon([(305, 392), (305, 448), (352, 420)], rgba(BLUE))
    c.rounded([110, 278, 210, 312], 10, fill=rgba((222, 60, 60)))
    c.text((160, 295), "LIVE", 20, rgba(WHITE), LATIN_FONT)
    c.save("04g.png")


def main():
    os.makedirs(OUT, exist_ok=True)
    for draw in (back_arrow, share_icon, strip, region_button, search_box, search_icon, location_pin,
                 play_button, divider, enter_button, panel, slide_one, slide_two, slide_three):
        draw()
    advert("21guanggao.png", 640, 260, (120, 200, 235), (0, 129, 198), "广告位")
    advert("20gauanggao.png", 315, 200, (150, 215, 240), (0, 160, 210), "广告位")


if __name__ == "__main__":
    main()
