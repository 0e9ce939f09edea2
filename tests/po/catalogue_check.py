#!/usr/bin/env python3
"""Fails when a text marked with Tr("...") or N_("...") in the sources has no Japanese entry in
po/ja.po, when an entry's placeholders ({0}, {1}, ...) differ from its English text's, when a one-line
text gets a translation of several lines, or when the catalogue keeps entries no source uses.

usage: catalogue_check.py XGETTEXT SOURCE_DIR"""

import os
import re
import subprocess
import sys
import tempfile

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unquote(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def entries(path):
    """msgid -> msgstr of a .po or .pot file (the header entry left out)."""
    found = {}
    with open(path, encoding="utf-8") as f:
        blocks = f.read().split("\n\n")
    for block in blocks:
        fields = {}
        current = None
        for line in block.splitlines():
            m = re.match(r'^(msgid|msgstr) "(.*)"$', line)
            if m:
                current = m.group(1)
                fields[current] = unquote(m.group(2))
            elif current and re.match(r'^"(.*)"$', line):
                fields[current] += unquote(line[1:-1])
        if fields.get("msgid"):
            found[fields["msgid"]] = fields.get("msgstr", "")
    return found


def placeholders(text):
    return sorted(re.findall(r"(?<!\{)\{[0-9]+\}", text))


def main():
    xgettext, source_dir = sys.argv[1], sys.argv[2]
    sources = []
    for root, dirs, files in os.walk(source_dir):
        rel = os.path.relpath(root, source_dir)
        top = rel.split(os.sep)[0]
        if rel != "." and (top.startswith(".") or top.startswith("build") or top in ("tests", "fuzz", "bench")):
            dirs[:] = []
            continue
        sources += [os.path.join(root, f) for f in sorted(files) if f.endswith((".cpp", ".h"))]
    with tempfile.TemporaryDirectory() as tmp:
        pot = os.path.join(tmp, "quorlin2.pot")
        subprocess.run([xgettext, "--keyword=Tr", "--keyword=N_", "--language=C++", "--from-code=UTF-8", "--no-location",
                        "--omit-header", "--force-po", "-o", pot] + sources, check=True)
        marked = entries(pot)
    problems = []
    if not marked:
        problems.append("no text marked with Tr(\"...\") was found")
    translated = entries(os.path.join(source_dir, "po", "ja.po"))
    for english in sorted(marked):
        japanese = translated.get(english, "")
        if not japanese:
            problems.append(f"no Japanese entry for {english!r}")
            continue
        if placeholders(english) != placeholders(japanese):
            problems.append(f"placeholders differ: {english!r} has {placeholders(english)}, "
                            f"the Japanese {japanese!r} has {placeholders(japanese)}")
        if "\n" not in english and "\n" in japanese:
            problems.append(f"one-line text gets several lines in Japanese: {english!r}")
    for english in sorted(set(translated) - set(marked)):
        problems.append(f"po/ja.po has an entry no source marks: {english!r}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
