#!/usr/bin/env bash
# Fails when a C++ file of the repository is not as .clang-format lays it out, naming the files.
#   format_check.sh CLANG_FORMAT SOURCE_DIR
set -euo pipefail
clang_format="$1"
cd "$2"
# every source outside the build folders (git may be missing where the tests run)
if ! find . \( -path './build*' -o -path './.git' \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -P 4 -n 16 "$clang_format" --dry-run --Werror 2>/tmp/quorlin-format.$$; then
    printf 'not laid out as .clang-format says (run: clang-format -i FILE):\n'
    grep -o '^[^:]*\.\(cpp\|h\)' /tmp/quorlin-format.$$ | sort -u | sed 's/^/  /'
    rm -f /tmp/quorlin-format.$$
    exit 1
fi
rm -f /tmp/quorlin-format.$$
