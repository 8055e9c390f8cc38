#!/usr/bin/env python3
"""The coordinate systems and the file engines stay below the window model,
the map view and its dialogs meet only at the view's seams, and the desktop
host shares with the handheld's map only what lies below both.

Fails (exit 1, one line per finding) when a file of crs/ or formats/ reaches a
platform/win header, directly or through the project headers it includes;
when the files of crs/ include each other in a circle (a header and its source
count as one file); when a file of map/dialogs reaches a header of map/view
other than the view's seams; when a file of map/view reaches map/dialogs; or
when a file of desktop/ reaches a header of map/ (the rules both sides keep,
such as the side files' names and the world file, live in core/ or formats/);
or when a file includes a file of a folder on a higher floor than its own
(FLOORS: the layers of the architecture page, lowest first; folders on one
floor may include each other).

Usage: tools/check_engine_includes.py [SOURCE_DIR]   (default: the checkout)
"""

import os
import re
import sys

ENGINES = ("crs", "formats")
WINDOW_MODEL = "platform/win/"
NO_CIRCLES = ("crs",)
# What the dialogs may see of the view: the interfaces it owns for them.
DIALOGS = "map/dialogs/"
VIEW = "map/view/"
VIEW_SEAMS = ("map/view/dialog_seams.h", "map/view/sketch.h")
# The desktop host and the handheld's map.
DESKTOP = "desktop/"
HANDHELD_MAP = "map/"
# The floors, lowest first; a folder includes only folders on its own floor
# or below. The longest listed folder a path starts with gives its floor.
# Inside shell/, the configuration, the profile values and what the
# application asks of the parts made elsewhere lie lowest; the options sheet
# lies below the application that makes it, and the extensions above both.
FLOORS = (
    ("platform", "include", "resources"),
    ("core",),
    ("crs", "formats"),
    ("map",),
    ("gps", "shell/config", "shell/shell_messages.h", "shell/app_services.h"),
    ("shell/frame",),
    ("shell/forms",),
    ("shell/options",),
    ("shell/app",),
    ("shell/extensions",),
    ("script",),
    ("desktop/support", "desktop/host"),
    ("desktop/tools",),
    ("app",),
)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(root, path):
    """Project files that `path` (relative to root) includes."""
    try:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    found = []
    for name in INCLUDE.findall(text):
        for candidate in (name, os.path.join(os.path.dirname(path), name)):
            candidate = os.path.normpath(candidate)
            if os.path.isfile(os.path.join(root, candidate)):
                found.append(candidate)
                break
    return found


def sources(root, folder):
    for base, _, files in os.walk(os.path.join(root, folder)):
        for f in sorted(files):
            if f.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(base, f), root)


def reach(root, path, forbidden):
    """The include chain from `path` to a header that `forbidden` names, or
    None."""
    seen = {path}
    queue = [[path]]
    while queue:
        chain = queue.pop(0)
        for n in includes(root, chain[-1]):
            if n in seen:
                continue
            seen.add(n)
            if forbidden(n):
                return chain + [n]
            queue.append(chain + [n])
    return None


def circles(root, folder):
    """Circles among the folder's files, a header and its source as one."""
    unit = lambda p: os.path.splitext(p)[0]
    edges = {}
    for p in sources(root, folder):
        deps = edges.setdefault(unit(p), set())
        for n in includes(root, p):
            if n.startswith(folder + "/") and unit(n) != unit(p):
                deps.add(unit(n))
    found, state = [], {}

    def visit(node, stack):
        state[node] = 1
        stack.append(node)
        for n in sorted(edges.get(node, ())):
            if state.get(n) == 1:
                found.append(stack[stack.index(n):] + [n])
            elif n not in state:
                visit(n, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


def floor(path):
    """The floor of a source path, or None outside the listed folders."""
    best, level = "", None
    for i, folders in enumerate(FLOORS):
        for f in folders:
            if (path == f or path.startswith(f + "/")) and len(f) > len(best):
                best, level = f, i
    return level


def floor_breaks(root):
    """Direct includes of a file on a higher floor than the includer's."""
    found = []
    for top in sorted({f.split("/")[0] for folders in FLOORS for f in folders}):
        for p in sources(root, top):
            mine = floor(p)
            if mine is None:
                continue
            for n in includes(root, p):
                theirs = floor(n)
                if theirs is not None and theirs > mine:
                    found.append(p + " -> " + n)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    problems = []
    for folder in ENGINES:
        for p in sources(root, folder):
            chain = reach(root, p, lambda n: n.startswith(WINDOW_MODEL))
            if chain:
                problems.append("window model reached: " + " -> ".join(chain))
    for p in sources(root, DIALOGS):
        chain = reach(root, p, lambda n: n.startswith(VIEW) and n not in VIEW_SEAMS)
        if chain:
            problems.append("map view reached past its seams: " + " -> ".join(chain))
    for p in sources(root, VIEW):
        chain = reach(root, p, lambda n: n.startswith(DIALOGS))
        if chain:
            problems.append("dialogs reached from the map view: " + " -> ".join(chain))
    for p in sources(root, DESKTOP):
        chain = reach(root, p, lambda n: n.startswith(HANDHELD_MAP))
        if chain:
            problems.append("handheld map reached from the desktop: " + " -> ".join(chain))
    for chain in floor_breaks(root):
        problems.append("include runs up a floor: " + chain)
    for folder in NO_CIRCLES:
        for c in circles(root, folder):
            problems.append("include circle: " + " -> ".join(c))
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
