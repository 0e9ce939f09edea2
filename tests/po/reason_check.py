#!/usr/bin/env python3
"""Fails when a reason reaches a user as an English literal that never passes through Tr: a
string literal written as the reason of a failure (Status::Failure, Result<...>::Failure,
FailedConversion, the command line's Usage, a failed work item, an archive's reason around
libzip's words) or assigned to a variable that holds a reason. Such a text is English in every language; Tr("...") or Format(Tr("..."), ...)
marks it for the catalogue.

usage: reason_check.py SOURCE_DIR
       reason_check.py --self-test"""

import os
import re
import sys

# a literal (after an optional std::string( ) as the first argument of a call that makes a
# failure from its reason; the reason may start on the next line
CALL = re.compile(r"\b(?:Failure|FailedConversion|FailedItem|Usage|Reason|ErrorReason)\(\s*(?:std::string\(\s*)?\"(?!\")")
# FailedItem's reason is its second argument
ITEM = re.compile(r"\bFailedItem\([^,()]*(?:\([^()]*\))?[^,()]*,\s*\"(?!\")")
# a literal given to a variable named for a reason or a failure
ASSIGNED = re.compile(r"\b\w*(?:reason|Reason|failure|Failure|problem|Problem|refused|Lost)_?\s*=\s*\"(?!\")")


def strip_comments(text):
    """The text with // and /* */ comments blanked, lines kept, string literals left alone."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def problems_in(text):
    """(line number, the line) of every reason literal in `text`."""
    code = strip_comments(text)
    found = []
    for pattern in (CALL, ITEM, ASSIGNED):
        for m in pattern.finditer(code):
            line = code.count("\n", 0, m.end()) + 1
            found.append((line, code.splitlines()[line - 1].strip()))
    return sorted(set(found))


def product_sources(source_dir):
    for root, dirs, files in os.walk(source_dir):
        rel = os.path.relpath(root, source_dir)
        top = rel.split(os.sep)[0]
        if rel != "." and (top.startswith(".") or top.startswith("build") or top in ("tests", "fuzz", "bench")):
            dirs[:] = []
            continue
        dirs.sort()
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                yield os.path.join(root, f)


SELF_TEST = [
    # (source, how many reasons it should find)
    ('return Status::Failure("cannot read");', 1),
    ('return Result<int>::Failure(\n    "no header");', 1),
    ('return Status::Failure(std::string("grid limits give no ") + what);', 1),
    ('return Status::Failure("cannot write " + path + ": " + why);', 1),
    ('return FailedConversion("unknown kind of input");', 1),
    ('items.push_back(FailedItem(path, "no DEM member in this archive"));', 1),
    ('return Usage("no input files given");', 1),
    ('copyLost_ = "the input cannot be read a second time";', 1),
    ('reason = "no folder for temporary files";', 1),
    ('result.refused =\n    "members of the archive share their data";', 1),
    ('reason = ErrorReason("cannot open the archive: ", &error);', 1),
    ('return Status::Failure(Tr("cannot read"));', 0),
    ('return Status::Failure(Format(Tr("cannot read: {0}"), why));', 0),
    ('items.push_back(FailedItem(path, Tr("no DEM member in this archive")));', 0),
    ('return Status::Failure(reason);', 0),
    ('reason = ErrorReason(Tr("cannot open the archive: {0}"), &error);', 0),
    ('std::string reason = "";', 0),
    ('// return Status::Failure("an example in a comment");', 0),
    ('/* Status::Failure("nor in a block comment") */', 0),
    ('const char* text = "Status::Failure(\\"inside a literal\\")";', 0),
]


def self_test():
    failed = 0
    for source, expected in SELF_TEST:
        got = len(problems_in(source))
        if got != expected:
            print(f"self-test: {got} reasons found in {source!r}, expected {expected}")
            failed += 1
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    source_dir = sys.argv[1]
    count = 0
    for path in product_sources(source_dir):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, code in problems_in(text):
            print(f"{os.path.relpath(path, source_dir)}:{line}: a reason in English only, not passed through Tr: {code}")
            count += 1
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
