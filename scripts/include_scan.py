#!/usr/bin/env python3
"""The include scan: the layer map of docs/ARCHITECTURE.md, checked against the code's includes.

    python3 scripts/include_scan.py        (scripts/lint.sh runs it in every mode)

Reads two blocks of docs/ARCHITECTURE.md ("The layers, as the build links them"): the drawing,
whose lines name a layer and its folder ("station  src/station/  ..."), and the ```never block,
whose lines say which layers a layer never includes ("devices  never includes  station peers").
Then it reads every #include "..." of the core's sources (src, entity, migration, plugins, tools)
and fails, naming each file pair, on
  - an include of a layer its file's layer never includes, and
  - a .cpp whose header of the same name (one it includes) lives in another folder.
Files still allowed an arrow while their move is pending are named in ALLOWED below, each with
the layer it may still include (and in APART the code still away from its header); remove a line
once its file no longer needs it.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAP = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
SCANNED = ["src", "entity", "migration", "plugins", "tools"]
# Include strings start with a folder under src/ ("station/…") or with one of these top folders.
TOP_FOLDERS = {"entity", "migration", "plugins", "tools"}

# (file, included layer): an arrow a file may still draw until its move is done (none now).
ALLOWED = set()
# Code still in another folder than its header (none now).
APART = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
DRAWN = re.compile(r"^\s*([a-z_]+)\s+((?:src/)?[a-z_]+/)(?:\s|$)")
NEVER = re.compile(r"^\s*([a-z_]+)\s+never includes\s+(.+?)\s*$")


def read_map():
    """The drawing's layers ({name: folder}) and the never list ({name: [names]})."""
    text = open(MAP, encoding="utf-8").read()
    section = text.split("## The layers", 1)
    if len(section) < 2:
        sys.exit("[lint] include scan: docs/ARCHITECTURE.md has no section 'The layers'")
    blocks = re.findall(r"^```(\w*)\n(.*?)^```", section[1], re.M | re.S)
    drawing = next((body for info, body in blocks if info == ""), None)
    never_block = next((body for info, body in blocks if info == "never"), None)
    if drawing is None or never_block is None:
        sys.exit("[lint] include scan: the layers section needs its drawing and its ```never block")
    layers = {}
    for line in drawing.splitlines():
        m = DRAWN.match(line)
        if m:
            layers[m.group(1)] = m.group(2).rstrip("/")
    never = {}
    for line in never_block.splitlines():
        if not line.strip():
            continue
        m = NEVER.match(line)
        if not m:
            sys.exit(f"[lint] include scan: unreadable line in the never list: {line!r}")
        never[m.group(1)] = m.group(2).split()
    for name in list(never) + [n for names in never.values() for n in names]:
        if name not in layers:
            sys.exit(f"[lint] include scan: the never list names '{name}', which the drawing gives no folder")
    return layers, never


def source_path(include):
    """The repository path an include string names."""
    top = include.split("/", 1)[0]
    return include if top in TOP_FOLDERS else "src/" + include


def layer_of(path, layers):
    """The drawn layer whose folder holds the path (the deepest one), or None."""
    best = None
    for name, folder in layers.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(layers[best]):
                best = name
    return best


def main():
    layers, never = read_map()
    files = subprocess.check_output(["git", "ls-files", "--", *SCANNED], cwd=ROOT, text=True).split()
    arrows, apart = [], []
    for f in files:
        if not f.endswith((".cpp", ".hpp")):
            continue
        own = layer_of(f, layers)
        stem = os.path.splitext(os.path.basename(f))[0]
        with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as src:
            for number, line in enumerate(src, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = source_path(m.group(1))
                theirs = layer_of(target, layers)
                if own and theirs and theirs != own and theirs in never.get(own, []) and (f, theirs) not in ALLOWED:
                    arrows.append(f"{f}:{number} -> {target} ({own} never includes {theirs})")
                if (
                    f.endswith(".cpp")
                    and f not in APART
                    and os.path.basename(target) == stem + ".hpp"
                    and os.path.dirname(target) != os.path.dirname(f)
                ):
                    apart.append(f"{f} -> {target} (a header and its code sit in one folder)")
    if arrows:
        print("[lint] include arrows the map forbids (docs/ARCHITECTURE.md, the never list):", file=sys.stderr)
        for a in arrows:
            print(f"[lint]   {a}", file=sys.stderr)
    if apart:
        print("[lint] code apart from its header:", file=sys.stderr)
        for a in apart:
            print(f"[lint]   {a}", file=sys.stderr)
    if arrows or apart:
        return 1
    print(f"[lint] include scan: {len(files)} files follow the layer map")
    return 0


if __name__ == "__main__":
    sys.exit(main())
