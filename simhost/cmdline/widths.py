#!/usr/bin/python3
"""Writes the line editor's table of character widths, from the Unicode data
of Python's unicodedata, by the rules of the GNU C library's wcwidth, which
terminals on Linux follow: the build runs this, and a test compares the table
with the C library's wcwidth for every character.

    widths.py OUT      (a C++ fragment: the ranges of zero and of two columns)

Zero columns: non-spacing and enclosing marks, format characters but the soft
hyphen and the prepended concatenation marks, and the Hangul vowels and final
consonants that join a syllable. Two: the East Asian wide and full-width
characters, and two blocks the C library counts wide besides.
"""
import sys
import unicodedata
from pathlib import Path

# Hangul Jamo medial vowels and final consonants, and their Extended-B block.
JOINING_JAMO = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]
# Circled numbers on black squares, and the Yijing hexagram symbols.
WIDE_BESIDES = [(0x3248, 0x324F), (0x4DC0, 0x4DFF)]
# Format characters shown with a glyph of their own (PropList.txt's
# Prepended_Concatenation_Mark, which unicodedata does not carry), and the soft hyphen.
SPACING_FORMATS = {0x00AD, 0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2,
                   0x110BD, 0x110CD}


def width(code):
    if any(first <= code <= last for first, last in JOINING_JAMO):
        return 0
    if any(first <= code <= last for first, last in WIDE_BESIDES):
        return 2
    character = chr(code)
    if unicodedata.category(character) in ("Mn", "Me", "Cf") and code not in SPACING_FORMATS:
        return 0
    return 2 if unicodedata.east_asian_width(character) in ("W", "F") else 1


def ranges(of):
    found = []
    for code in range(0x110000):
        if width(code) != of:
            continue
        if found and found[-1][1] == code - 1:
            found[-1][1] = code
        else:
            found.append([code, code])
    return found


def table(name, found):
    rows = [", ".join(f"{{0x{a:04X}, 0x{b:04X}}}" for a, b in found[i:i + 6]) for i in range(0, len(found), 6)]
    return f"const Range {name}[] = {{\n    " + ",\n    ".join(rows) + ",\n};\n"


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    text = (f"// Made by simhost/cmdline/widths.py from Unicode {unicodedata.unidata_version}; not to be edited.\n"
            + table("zeroColumns", ranges(0)) + table("twoColumns", ranges(2)))
    out = Path(argv[1])
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
