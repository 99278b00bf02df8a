#!/usr/bin/env python3
"""Checks that no file of src/ includes a header of a higher layer.

The layers, lowest first (folders on one line share a layer):
    platform
    core
    data storage
    run jsobjects
    render
    builtins
    audio physics net
    program
A file may include headers of its own layer and of the layers below it. A
higher subsystem is reached through the service tables of core (the
*_link.h headers), filled at start-up.

Usage: check_layers.py [SRC_FOLDER]   (default: the src/ beside this script)
Prints each upward include as "file:line: includes folder/header (layer
above)" and exits 1 when there is any.
"""
import os
import re
import sys

LAYERS = [
    ["platform"],
    ["core"],
    ["data", "storage"],
    ["run", "jsobjects"],
    ["render"],
    ["builtins"],
    ["audio", "physics", "net"],
    ["program"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    src = os.path.normpath(src)
    found = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in RANK:
            found.append(f"{folder}/: a folder of no layer (add it to LAYERS)")
            continue
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inc")):
                    continue
                file = os.path.join(root, name)
                with open(file, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if match is None or match.group(1) not in RANK:
                            continue
                        if RANK[match.group(1)] > RANK[folder]:
                            relative = os.path.relpath(file, src)
                            header = line.split('"')[1]
                            found.append(f"{relative}:{number}: includes {header} (layer above {folder})")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} upward include(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
