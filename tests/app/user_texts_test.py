#!/usr/bin/env python3
"""Fails when the program's sources hold a wide literal (u"...") with words in it outside the
language files: every text the user sees is a key of resources/lang/. Formats (%s, %02i), markup
tags and the names below, which the user never reads as text, are allowed.

usage: user_texts_test.py SOURCE-DIR [FILE ...]  (files: scan these instead of the program's)"""

import pathlib
import re
import sys

FOLDERS = ["app", "base", "calendar", "dayview", "forms", "gfx", "pim", "remind", "ui"]

# Literals that are names, not texts: window classes and titles, the font face, tags, the line
# device, picture elements of the date calls, the list columns' internal names.
ALLOWED = {
    "HHTaskBar", "PELMORAWND", "Pelmora", "CALENDARWND", "LISTCTRLWND", "CF:TEXTBOX", "edit", "MS_SIPBUTTON",
    "Tahoma", "appt", "task", "undo", "Cellular Line", "MMMM", "ddd", "appointment", "Action", "color=",
    "b", "br", "em", "font", "i", "p", "strong", "sub", "sup", "u", "\\u00C5y",
}

LITERAL = re.compile(r'\bu"((?:[^"\\]|\\.)*)"')
FORMAT = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]")
TAG = re.compile(r"</?[a-zA-Z]+(?:\s[^>]*)?>")
WORD = re.compile(r"[^\W\d_]", re.UNICODE)


def words(literal: str) -> bool:
    rest = re.sub(r"\\u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), literal)
    rest = re.sub(r"\\[nrt]", "", TAG.sub("", FORMAT.sub("", rest)))
    return bool(WORD.search(rest))


def scan(paths):
    found = []
    for path in paths:
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if line.lstrip().startswith("//"):
                continue
            for match in LITERAL.finditer(line):
                literal = match.group(1)
                if literal in ALLOWED or not words(literal):
                    continue
                found.append(f"{path}:{number}: u\"{literal}\"")
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    if len(sys.argv) > 2:
        paths = [pathlib.Path(p) for p in sys.argv[2:]]
    else:
        paths = sorted(p for folder in FOLDERS for p in (root / folder).rglob("*")
                       if p.suffix in (".cpp", ".h") and "store" not in p.relative_to(root).parts)
        if len(paths) < 50:
            print(f"only {len(paths)} source files under {root}: wrong folder?")
            return 1
    found = scan(paths)
    for line in found:
        print(f"user-visible text outside the language files: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
