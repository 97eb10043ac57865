#!/usr/bin/python3
"""Draws the demo city's advertising pictures into demo/data/pictures: flat
colour cards with a border, a stripe pattern and a large number, as PNG files.
ad1.png is wide (the full-width slot), the others half width."""
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "demo", "data", "pictures")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

CARDS = [
    ("ad1.png", (640, 240), (0, 129, 198)),
    ("ad2.png", (310, 240), (0, 179, 219)),
    ("ad3.png", (310, 240), (222, 120, 40)),
    ("ad4.png", (310, 240), (90, 160, 70)),
]


def card(size, colour, number):
    width, height = size
    image = Image.new("RGB", size, colour)
    draw = ImageDraw.Draw(image)
    light = tuple(min(255, c + 40) for c in colour)
    for x in range(-height, width, 40):
        draw.polygon([(x, height), (x + 20, height), (x + 20 + height, 0), (x + height, 0)], fill=light)
    draw.rectangle([0, 0, width - 1, height - 1], outline=(255, 255, 255), width=6)
    font = ImageFont.truetype(FONT, height // 2)
    text = str(number)
    left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
    draw.text(((width - (right - left)) / 2 - left, (height - (bottom - top)) / 2 - top), text,
              fill=(255, 255, 255), font=font)
    return image


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, (name, size, colour) in enumerate(CARDS, start=1):
        card(size, colour, number).save(os.path.join(OUT, name), optimize=True)


if __name__ == "__main__":
    main()
