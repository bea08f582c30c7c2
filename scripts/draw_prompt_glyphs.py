#!/usr/bin/env python3
"""Draws the prompt font's glyphs: keyboard keys, controller buttons and
stick directions at the code points the controls texts use, one SVG of
filled outlines per code point (assets/promptfont/glyphs/uXXXX.svg, a
1000 x 1000 box, y down). Solid contours run clockwise on screen, holes
counter-clockwise. cmake/build_prompt_font.py turns them into the font.

Run it again after changing a drawing; the SVGs are kept in the repository.
"""
import math
import os
import sys

# Letters and digits as strokes on a 4 x 6 grid (y down).
STROKES = {
    "A": [[(0, 6), (0, 2), (2, 0), (4, 2), (4, 6)], [(0, 3.5), (4, 3.5)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 1), (3, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.5)], [(1.3, 2.7), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "Q": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)], [(2.5, 4.5), (4, 6)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 3), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
    "0": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)], [(3.3, 0.8), (0.7, 5.2)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    "3": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1.5, 3)], [(3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "4": [[(3, 6), (3, 0), (0, 4), (4, 4)]],
    "5": [[(4, 0), (0, 0), (0, 3), (3, 3), (4, 4), (4, 5), (3, 6), (0, 6)]],
    "6": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]],
    "7": [[(0, 0), (4, 0), (1.5, 6)]],
    "8": [[(1, 3), (0, 2), (0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1, 3), (0, 4), (0, 5), (1, 6), (3, 6),
           (4, 5), (4, 4), (3, 3)]],
    "9": [[(4, 3), (1, 3), (0, 2), (0, 1), (1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5)]],
}


def area(poly):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1])) / 2


def oriented(poly, solid):
    # On screen (y down) a positive area runs clockwise.
    return poly if (area(poly) > 0) == solid else poly[::-1]


def circle(cx, cy, r, n=48):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def rounded_rect(x0, y0, x1, y1, r, n=8):
    pts = []
    for cx, cy, start in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        for i in range(n + 1):
            a = math.radians(start + 90 * i / n)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def ring(outer, inner):
    return [oriented(outer, True), oriented(inner, False)]


def stroke(points, width):
    out = []
    h = width / 2
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * h, dx / length * h
        out.append(oriented([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], True))
    for x, y in points:
        out.append(oriented(circle(x, y, h, 8), True))
    return out


def text(label, cx, cy, height):
    """Strokes of `label` centred on (cx, cy), letters `height` tall."""
    unit = height / 6
    advance = 5.6 * unit
    width = advance * (len(label) - 1) + 4 * unit
    x = cx - width / 2
    out = []
    for ch in label:
        for line in STROKES[ch]:
            out += stroke([(x + px * unit, cy - height / 2 + py * unit) for px, py in line], max(unit * 0.9, 40))
        x += advance
    return out


def key_cap(label):
    size = 300 if len(label) == 1 else (220 if len(label) == 2 else 170)
    return ring(rounded_rect(40, 60, 960, 980, 140), rounded_rect(110, 130, 890, 910, 90)) + text(label, 500, 520, size)


def triangle(cx, cy, r, direction):
    angle = {"right": 0, "down": 90, "left": 180, "up": 270}[direction]
    pts = [(cx + r * math.cos(math.radians(angle + k * 120)), cy + r * math.sin(math.radians(angle + k * 120)))
           for k in range(3)]
    return [oriented(pts, True)]


def arrow_key(direction):
    return ring(rounded_rect(40, 60, 960, 980, 140), rounded_rect(110, 130, 890, 910, 90)) + triangle(500, 520, 230, direction)


def round_button(label):
    return ring(circle(500, 520, 460), circle(500, 520, 390)) + text(label, 500, 520, 330 if len(label) == 1 else 240)


def pill(label):
    return ring(rounded_rect(20, 240, 980, 800, 280), rounded_rect(90, 310, 910, 730, 210)) + text(label, 500, 520, 220)


def shoulder(label):
    return ring(rounded_rect(40, 260, 960, 820, 120), rounded_rect(110, 330, 890, 750, 60)) + text(label, 500, 540, 240)


def stick(label, direction=None):
    shapes = ring(circle(500, 520, 460), circle(500, 520, 395)) + ring(circle(500, 520, 300), circle(500, 520, 245))
    shapes += text(label, 500, 520, 200)
    if direction:
        offset = {"right": (400, 0), "left": (-400, 0), "down": (0, 400), "up": (0, -400)}[direction]
        shapes = ring(circle(500, 520, 420), circle(500, 520, 355)) + text(label, 500, 520, 220)
        shapes += triangle(500 + offset[0] * 0.62, 520 + offset[1] * 0.62, 90, direction)
    return shapes


def dpad(direction):
    arm = 150
    cross = [(500 - arm, 80), (500 + arm, 80), (500 + arm, 520 - arm), (920, 520 - arm), (920, 520 + arm),
             (500 + arm, 520 + arm), (500 + arm, 960), (500 - arm, 960), (500 - arm, 520 + arm), (80, 520 + arm),
             (80, 520 - arm), (500 - arm, 520 - arm)]
    inner = [(500 - arm + 60, 140), (500 + arm - 60, 140), (500 + arm - 60, 520 - arm + 60), (860, 520 - arm + 60),
             (860, 520 + arm - 60), (500 + arm - 60, 520 + arm - 60), (500 + arm - 60, 900), (500 - arm + 60, 900),
             (500 - arm + 60, 520 + arm - 60), (140, 520 + arm - 60), (140, 520 - arm + 60),
             (500 - arm + 60, 520 - arm + 60)]
    at = {"up": (500, 260), "down": (500, 780), "left": (240, 520), "right": (760, 520)}[direction]
    return ring(cross, inner) + triangle(at[0], at[1], 100, direction)


def trigger(label, direction):
    shapes = ring(rounded_rect(120, 60, 880, 980, 300), rounded_rect(190, 130, 810, 910, 230))
    shapes += text(label, 500, 600, 200)
    shapes += triangle(500, 300, 90, direction)
    return shapes


def circled_number(n):
    return ring(circle(500, 520, 460), circle(500, 520, 395)) + text(str(n), 500, 520, 320 if n < 10 else 260)


GLYPHS = {}
for i, ch in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ"):
    GLYPHS[0xFF21 + i] = key_cap(ch)
for i, ch in enumerate("0123456789"):
    GLYPHS[0xFF10 + i] = key_cap(ch)
for n in range(1, 13):
    GLYPHS[0x2460 + n - 1] = circled_number(n)
for cp, direction in ((0x23F4, "left"), (0x23F5, "right"), (0x23F6, "up"), (0x23F7, "down")):
    GLYPHS[cp] = arrow_key(direction)
for cp, label in ((0x2429, "SH"), (0x242B, "TAB"), (0x242C, "CAP"), (0x242D, "BS"), (0x242E, "ENT"), (0x242F, "ESC"),
                  (0x2430, "PRT"), (0x2431, "SCR"), (0x2432, "PAU"), (0x2433, "NUM"), (0x2434, "INS"),
                  (0x2435, "HOM"), (0x2436, "PGU"), (0x2437, "DEL"), (0x2438, "END"), (0x2439, "PGD"),
                  (0x243A, "SPC")):
    GLYPHS[cp] = key_cap(label)
# Controller buttons in SDL's order.
for cp, label in ((0x21A7, "A"), (0x21A6, "B"), (0x21A4, "X"), (0x21A5, "Y")):
    GLYPHS[cp] = round_button(label)
GLYPHS[0x21FA] = pill("BK")
GLYPHS[0x21F9] = pill("G")
GLYPHS[0x21FB] = pill("ST")
GLYPHS[0x21BA] = stick("L")
GLYPHS[0x21BB] = stick("R")
GLYPHS[0x2198] = shoulder("LB")
GLYPHS[0x2199] = shoulder("RB")
for cp, direction in ((0x219F, "up"), (0x21A1, "down"), (0x219E, "left"), (0x21A0, "right")):
    GLYPHS[cp] = dpad(direction)
GLYPHS[0x21E5] = round_button("M")
for i in range(4):
    GLYPHS[0x2276 + i] = pill("P" + str(i + 1))
GLYPHS[0x21E7] = shoulder("TP")
# Stick and trigger directions: positive, then negative.
for (pos, neg), label, axis in (((0x21C0, 0x21BC), "L", "x"), ((0x21C2, 0x21BE), "L", "y"),
                                ((0x21C1, 0x21BD), "R", "x"), ((0x21C3, 0x21BF), "R", "y")):
    GLYPHS[pos] = stick(label, "right" if axis == "x" else "down")
    GLYPHS[neg] = stick(label, "left" if axis == "x" else "up")
GLYPHS[0x2196] = trigger("LT", "down")
GLYPHS[0x21DC] = trigger("LT", "up")
GLYPHS[0x2197] = trigger("RT", "down")
GLYPHS[0x21DD] = trigger("RT", "up")


def svg(contours):
    paths = []
    for poly in contours:
        d = "M " + " L ".join("%.1f %.1f" % p for p in poly) + " Z"
        paths.append('  <path d="%s"/>' % d)
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000" fill="currentColor" fill-rule="nonzero">\n'
            + "\n".join(paths) + "\n</svg>\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "promptfont", "glyphs")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        if name.endswith(".svg"):
            os.remove(os.path.join(out, name))
    for cp, contours in sorted(GLYPHS.items()):
        with open(os.path.join(out, "u%04X.svg" % cp), "w") as f:
            f.write(svg(contours))
    print("%d glyphs" % len(GLYPHS))


if __name__ == "__main__":
    main()
