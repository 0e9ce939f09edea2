#!/usr/bin/env python3
"""Fails when a lower layer of the sources reaches a higher one through its includes.

    layer_check.py SOURCE_DIR

Inside convert/ the cell writer, the grid and the walk stand below the conversion that uses
them; the raster writer and its module know nothing of the command line's options. Includes
are followed through every header of the repository, so a chain through a third header is
found too, and named.
"""
import os
import re
import sys

# (the files of a layer, the headers none of them may reach)
RULES = [
    (
        ["convert/cell_line_writer.h", "convert/elevation_grid.h", "convert/parallel_walk.h",
         "convert/tuple_list.h", "convert/conversion_plan.h", "convert/csv_sink.h"],
        ["convert/conversion.h", "convert/converter.h", "convert/work_items.h", "convert/grid_destination.h"],
    ),
    (
        ["raster/*", "batch/raster_module.cpp"],
        ["cli/cli_options.h"],
    ),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def includes(root, path, cache):
    if path not in cache:
        full = os.path.join(root, path)
        found = []
        if os.path.isfile(full):
            with open(full, encoding="utf-8", errors="replace") as f:
                found = [p for p in INCLUDE.findall(f.read()) if os.path.isfile(os.path.join(root, p))]
        cache[path] = found
    return cache[path]


def chain_to(root, start, forbidden, cache):
    """The include chain from start to a forbidden header, or None."""
    seen = {start}
    stack = [[start]]
    while stack:
        chain = stack.pop()
        for nxt in includes(root, chain[-1], cache):
            if nxt in forbidden:
                return chain + [nxt]
            if nxt not in seen:
                seen.add(nxt)
                stack.append(chain + [nxt])
    return None


def expand(root, pattern):
    if not pattern.endswith("/*"):
        return [pattern]
    folder = pattern[:-2]
    return sorted(folder + "/" + n for n in os.listdir(os.path.join(root, folder)) if n.endswith((".h", ".cpp")))


def main():
    root = sys.argv[1]
    cache = {}
    faults = []
    for layer, forbidden in RULES:
        for pattern in layer:
            for path in expand(root, pattern):
                if not os.path.isfile(os.path.join(root, path)):
                    faults.append(f"{path} is named by a rule, but not there")
                    continue
                chain = chain_to(root, path, set(forbidden), cache)
                if chain:
                    faults.append("reaches a higher layer: " + " -> ".join(chain))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
