#!/usr/bin/python3
"""Builds the prompt font (family "promptfont") from the glyph drawings in
assets/promptfont/glyphs: one SVG per code point, named uXXXX.svg, holding
only polygon paths (M, L and Z commands) in a 1000 x 1000 box, y down.
Run at build time with the system's Python and its fontforge module.

usage: build_prompt_font.py <glyph folder> <output .ttf>
"""
import os
import re
import sys

import fontforge

ASCENT = 800
DESCENT = 200


def contours(svg_text):
    for d in re.findall(r'<path d="([^"]*)"', svg_text):
        tokens = re.findall(r"[MLZ]|-?\d+(?:\.\d+)?", d)
        points = []
        i = 0
        while i < len(tokens):
            t = tokens[i]
            if t in ("M", "L"):
                points.append((float(tokens[i + 1]), float(tokens[i + 2])))
                i += 3
            elif t == "Z":
                if points:
                    yield points
                points = []
                i += 1
            else:
                raise ValueError("unexpected path token " + t)
        if points:
            yield points


def main():
    folder, output = sys.argv[1], sys.argv[2]
    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = ASCENT + DESCENT
    font.ascent = ASCENT
    font.descent = DESCENT
    font.familyname = "promptfont"
    font.fontname = "promptfont"
    font.fullname = "promptfont"
    font.weight = "Regular"
    font.copyright = "Drawn for this program"
    space = font.createChar(0x20)
    space.width = 500
    names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"u[0-9A-F]{4,6}\.svg", n))
    if not names:
        sys.exit("no glyph drawings in " + folder)
    for name in names:
        code = int(name[1:-4], 16)
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        glyph = font.createChar(code)
        pen = glyph.glyphPen()
        for poly in contours(text):
            # SVG y runs down from the top of the em box; font y runs up from the baseline.
            pen.moveTo((poly[0][0], ASCENT - poly[0][1]))
            for x, y in poly[1:]:
                pen.lineTo((x, ASCENT - y))
            pen.closePath()
        pen = None
        glyph.removeOverlap()
        glyph.correctDirection()
        glyph.round()
        glyph.width = 1000
    os.makedirs(os.path.dirname(output), exist_ok=True)
    font.generate(output)


if __name__ == "__main__":
    main()
