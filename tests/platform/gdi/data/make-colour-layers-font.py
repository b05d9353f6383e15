#!/usr/bin/python3
# Writes colour-layers.ttf beside this script: a tiny COLR/CPAL font for the drawing tests, whose
# one character U+E200 is a red square with a blue square inside (two palette layers). Needs
# Debian's python3-fonttools; the font is committed, so the build does not.
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square(left, bottom, right, top):
    pen = TTGlyphPen(None)
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()
    return pen.glyph()


builder = FontBuilder(1000, isTTF=True)
glyphs = {
    ".notdef": square(100, 0, 500, 700),
    "space": TTGlyphPen(None).glyph(),
    "outer": square(50, 0, 750, 700),
    "inner": square(250, 200, 550, 500),
    "swatch": square(50, 0, 750, 700),
}
builder.setupGlyphOrder(list(glyphs))
builder.setupCharacterMap({0x20: "space", 0xE200: "swatch"})
builder.setupGlyf(glyphs)
# The left side bearing is each glyph's left edge, as TrueType renderers place it.
builder.setupHorizontalMetrics({name: (800, getattr(g, "xMin", 0)) for name, g in glyphs.items()})
builder.setupHorizontalHeader(ascent=800, descent=-200)
builder.setupNameTable({"familyName": "Colour Layers Test", "styleName": "Regular"})
builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
builder.setupPost()
builder.setupCOLR({"swatch": [("outer", 0), ("inner", 1)]})
builder.setupCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
builder.save(str(Path(__file__).with_name("colour-layers.ttf")))
