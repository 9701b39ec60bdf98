#!/usr/bin/python3
"""WOFF2 of the fonts the web app serves: Roboto Regular and Bold (Latin only) and the
Material icon font, from the Debian font packages (fonts-roboto-unhinted,
fonts-material-design-icons-iconfont), made with fontTools.

usage: web_fonts.py OUT_DIR   (prints the names written, one a line)
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ROBOTO = '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF'
ICONS = '/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf'

# Latin, Latin-1, Latin Extended-A, general punctuation, currency and a few symbols: what the
# app writes in Roboto; everything else falls back to the phone's own fonts.
LATIN = ('U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0100-017F,'
         'U+2000-206F,U+2074,U+20A0-20CF,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD')


def roboto(source, target):
    options = subset.Options()
    options.flavor = 'woff2'
    options.layout_features = ['*']
    options.name_IDs = ['*']
    options.hinting = False
    options.desubroutinize = True
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=subset.parse_unicodes(LATIN))
    subsetter.subset(font)
    subset.save_font(font, target, options)


def whole(source, target):
    font = TTFont(source, recalcTimestamp=False)
    font.flavor = 'woff2'
    font.save(target)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    made = [
        ('Roboto-Regular.woff2', lambda t: roboto(os.path.join(ROBOTO, 'Roboto-Regular.ttf'), t)),
        ('Roboto-Bold.woff2', lambda t: roboto(os.path.join(ROBOTO, 'Roboto-Bold.ttf'), t)),
        ('MaterialIcons-Regular.woff2', lambda t: whole(ICONS, t)),
    ]
    for name, make in made:
        make(os.path.join(out, name))
        print(name)
    return 0


if __name__ == '__main__':
    sys.exit(main())
