#!/usr/bin/env python3
"""xterm's XHTML screen dump (its dump-html action) as rows of SGR and text, the form of
`tmux capture-pane -p -e` that the end-to-end judge reads. Unlike xterm's print, the dump holds
every cell, erased ones with the background they were erased in.

xterm writes every blank as a no-break space, so the text of xterm's print of the same screen
(PRINTED, as the test has cleaned it) tells which cells are truly no-break spaces; the cells it
leaves out at a row's end were erased, and are blanks.

xterm writes each cell's colours as RGB. The test gives xterm the colours 0-15 and its default
foreground and background (PALETTE below, in that order), so each RGB names one of them back;
a colour that is none of them is passed on as RGB, which no ANSI colour equals.

Not in UTF-8, xterm keeps DEC's line-drawing glyphs as the codes 1 to 31 (the places of its old
fonts), and its print shifts them out with SO and SI: both are given back as the glyphs.

Usage: xterm_cells.py DUMP.xhtml PRINTED >CAPTURE
       xterm_cells.py --print PRINT >PRINTED   xterm's print as a tmux capture
       xterm_cells.py --xterm-options   xterm's options for those colours, one a line
"""
import html
import re
import sys

# ANSI's sixteen colours in its order, as a PC shows them (yellow is the PC's brown), then
# xterm's default foreground and background: colours the reader never asks for, so that a cell
# left in them is told from one in black or grey.
PALETTE = ["000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa", "00aaaa", "aaaaaa",
           "555555", "ff5555", "55ff55", "ffff55", "5555ff", "ff55ff", "55ffff", "ffffff",
           "102030", "302010"]
DEFAULT_FOREGROUND, DEFAULT_BACKGROUND = 16, 17

SPAN = re.compile(r"<span class='([^']*)' style='([^']*)'>(.*?)</span>", re.S)
RGB = re.compile(r"(background|color): rgb\(([\d.]+)%, ([\d.]+)%, ([\d.]+)%\)")
SGR = re.compile("\x1b\\[[0-9;]*m")
NO_BREAK_SPACE = "\u00a0"
# DEC's special graphics for the letters _ to ~.
LINE_DRAWING = dict(zip("_`abcdefghijklmnopqrstuvwxyz{|}~",
                        "\u00a0\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b"
                        "\u2518\u2510\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd"
                        "\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7"))


def printed_rows(text):
    """The rows of xterm's print without its DECSWL and CR, shifted glyphs as DEC's."""
    rows = []
    for line in text.split("\n"):
        line = line.removeprefix("\x1b#5").removesuffix("\r")
        row, shifted, at = "", False, 0
        while at < len(line):
            sgr = SGR.match(line, at)
            if sgr:
                row += sgr.group()
                at = sgr.end()
                continue
            glyph = line[at]
            at += 1
            if glyph in "\x0e\x0f":
                shifted = glyph == "\x0e"
            else:
                row += LINE_DRAWING.get(glyph, glyph) if shifted else glyph
        rows.append(row)
    return rows


def colour_sgr(percents, ground):
    values = [round(float(p) * 255 / 100) for p in percents]
    rgb = "%02x%02x%02x" % tuple(values)
    base = 30 if ground == "color" else 40
    if rgb == PALETTE[DEFAULT_FOREGROUND if ground == "color" else DEFAULT_BACKGROUND]:
        return str(base + 9)
    if rgb in PALETTE[:16]:
        index = PALETTE.index(rgb)
        return str(base + index if index < 8 else base + 60 + index - 8)
    return "%d;2;%d;%d;%d" % (base + 8, *values)


def main():
    if sys.argv[1] == "--xterm-options":
        for index, rgb in enumerate(PALETTE[:16]):
            print("-xrm\nXTerm*color%d: #%s" % (index, rgb))
        print("-fg\n#%s\n-bg\n#%s" % (PALETTE[DEFAULT_FOREGROUND], PALETTE[DEFAULT_BACKGROUND]))
        return
    if sys.argv[1] == "--print":
        sys.stdout.write("\n".join(printed_rows(open(sys.argv[2], encoding="utf-8").read())))
        return
    # newline="": a corner kept as 13 is no end of a line.
    text = open(sys.argv[1], encoding="utf-8", newline="").read()
    printed = [SGR.sub("", row) for row in open(sys.argv[2], encoding="utf-8").read().split("\n")]
    screen = text[text.index("<pre>") + len("<pre>"):text.index("</pre>")]
    rows = []
    for number, line in enumerate(screen.split("\n")):
        shown = printed[number] if number < len(printed) else ""
        row = ""
        for classes, style, cells in SPAN.findall(line):
            sgr = ["0"]
            if "bd" in classes.split():
                sgr.append("1")
            sgr += [colour_sgr(m[1:], m[0]) for m in RGB.findall(style)]
            glyphs = ""
            for glyph in html.unescape(cells):
                column = len(SGR.sub("", row)) + len(glyphs)
                if "\x01" <= glyph <= "\x1f":
                    glyph = LINE_DRAWING[chr(ord(glyph) + 0x5F)]
                if glyph == NO_BREAK_SPACE:
                    glyph = shown[column] if column < len(shown) else " "
                glyphs += glyph
            row += "\x1b[%sm%s" % (";".join(sgr), glyphs)
        rows.append(row + "\x1b[0m")
    sys.stdout.write("\n".join(rows[:25]) + "\n")


main()
