#!/usr/bin/env python3
"""The built-in commands have one home: resources/zres_commands.h numbers
them, and the names configuration files use (the name table of
shell/config/command_names.cpp) and the bar resources (resources/bars.rc and
the toolbar words of resources/bars_toolbars.rc) take the ids from there.

Fails (exit 1, one line per finding) when a row of the name table gives its
command as a number or as a name no header of resources/ defines (a name
without an id); when a command of zres_commands.h has no row in the name
table and its line does not say "no name" (an id without a name); when two
commands of the headers share a number; or when the bar resources spell a
command as a number.

String ids have one home too, the resource headers: the check fails when
two string ids (IDS_, IDP_) of the headers share a number, or when program
code outside resources/ defines a string id again as a bare number (a
constant named kIds..., kStr... or IDS_/IDP_).

Usage: tools/check_command_ids.py [SOURCE_DIR]   (default: the checkout)
"""

import os
import re
import sys

HOME = "resources/zres_commands.h"
NAME_TABLE = "shell/config/command_names.cpp"
BARS = ("resources/bars.rc", "resources/bars_toolbars.rc")
DEFINE = re.compile(r"^#define (ID_\w+) (\d+)\b(.*)$")
ROW = re.compile(r"^\s*\{\s*(\w+)\s*,\s*u\"(\w*)\"\s*\},?\s*$")
# Command texts and menu items whose command is a number.
BARE_TEXT = re.compile(r"^\s*(\d+)\s+\"")
BARE_ITEM = re.compile(r"^\s*MENUITEM\s+\"[^\"]*\"\s*,\s*(\d+)\s*$")
STRING_DEFINE = re.compile(r"^#define ((?:IDS|IDP)_\w+) (\d+)\b")
# A constant given a bare number in program code.
CONSTANT = re.compile(r"^\s*(?:static\s+)?(?:constexpr|const|#define)\s+(?:\w+\s+)*?(\w+)\s*=?\s*(\d+)\s*;?\s*(?://.*)?$")
STRING_NAME = re.compile(r"^(?:kIds[A-Z]\w*|kStr[A-Z]\w*|IDS_\w+|IDP_\w+)$")
CODE = ("app", "core", "crs", "desktop", "formats", "gps", "map", "script", "shell")


def read_lines(root, path):
    try:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            return f.read().split("\n")
    except OSError:
        return None


def headers(root):
    """The resource headers, the home first."""
    folder = os.path.join(root, "resources")
    names = sorted(n for n in os.listdir(folder) if n.startswith("zres") and n.endswith(".h"))
    home = os.path.basename(HOME)
    return ["resources/" + home] + ["resources/" + n for n in names if n != home]


def header_defines(root, pattern):
    """(header, line number, match) of each line of the resource headers the
    pattern matches."""
    for header in headers(root):
        for i, line in enumerate(read_lines(root, header) or [], 1):
            m = pattern.match(line)
            if m:
                yield header, i, m


def string_id_findings(root):
    """String ids named twice: two names of one number in the headers, or a
    number in program code where the headers name it."""
    found = []
    strings = {}  # number -> name
    for header, i, m in header_defines(root, STRING_DEFINE):
        name, number = m.group(1), int(m.group(2))
        if number in strings:
            found.append("%s:%d: string ids %s and %s are both %d" % (header, i, strings[number], name, number))
        else:
            strings[number] = name
    for top in CODE:
        for base, _, files in sorted(os.walk(os.path.join(root, top))):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(base, f), root)
                for i, line in enumerate(read_lines(root, path) or [], 1):
                    m = CONSTANT.match(line)
                    if not m or not STRING_NAME.match(m.group(1)):
                        continue
                    number = int(m.group(2))
                    known = strings.get(number)
                    found.append("%s:%d: string id %s is the bare number %d%s" % (
                        path, i, m.group(1), number,
                        ", which the resource headers name " + known if known else
                        ", which no resource header names"))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = []
    defined = {}    # name -> number
    commands = []   # (line, name, number, unnamed) of the home
    by_number = {}  # number -> name, for the commands of the home
    for header, i, m in header_defines(root, DEFINE):
        name, number = m.group(1), int(m.group(2))
        defined[name] = number
        if header == HOME:
            commands.append((i, name, number, "no name" in m.group(3)))
            if number in by_number:
                found.append("%s:%d: %s and %s are both %d" % (HOME, i, by_number[number], name, number))
            by_number[number] = name

    rows = read_lines(root, NAME_TABLE)
    if rows is None:
        found.append(NAME_TABLE + ": missing")
        rows = []
    named = set()
    for i, line in enumerate(rows, 1):
        m = ROW.match(line)
        if not m:
            continue
        what, name = m.group(1), m.group(2) or "(the unnamed row)"
        if what.isdigit():
            found.append("%s:%d: name without an id: %s is the bare number %s" % (NAME_TABLE, i, name, what))
        elif what not in defined:
            found.append("%s:%d: name without an id: %s names %s, which no header of resources/ defines"
                         % (NAME_TABLE, i, name, what))
        else:
            named.add(what)
    for i, name, number, unnamed in commands:
        if not unnamed and name not in named:
            found.append("%s:%d: id without a name: %s (%d) has no row in %s and its line does not say "
                         "\"no name\"" % (HOME, i, name, number, NAME_TABLE))

    for bars in BARS:
        for i, line in enumerate(read_lines(root, bars) or [], 1):
            m = BARE_TEXT.match(line) or BARE_ITEM.match(line)
            if m:
                found.append("%s:%d: bare command id %s" % (bars, i, m.group(1)))
                continue
            # Toolbar words: version, width, height and count, then the commands (0 a separator).
            words = [w.strip() for w in line.split(",")]
            if len(words) > 4 and all(re.fullmatch(r"\w+", w) for w in words):
                for w in words[4:]:
                    if w.isdigit() and w != "0":
                        found.append("%s:%d: bare command id %s" % (bars, i, w))

    found += string_id_findings(root)

    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
