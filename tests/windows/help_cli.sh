#!/usr/bin/env bash
# quorlin2-cli.exe --help under wine, in English and in Japanese: every line fits an 80-column
# console (79 columns at most, a Japanese character taking two), and the Japanese help is
# Japanese.
#   help_cli.sh WORKDIR
# Environment: QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh with its session
# variables).
set -euo pipefail

work="$1"
rm -rf "$work"
mkdir -p "$work"
failures=0
for language in C ja_JP.UTF-8; do
    LANG="$language" LC_ALL="$language" "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" --help >"$work/help.$language"
    widest="$(python3 - "$work/help.$language" <<'PY'
import sys, unicodedata
text = open(sys.argv[1], encoding="utf-8").read().replace("\r\n", "\n")
print(max(sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line) for line in text.split("\n")))
PY
)"
    if [ "$widest" -gt 79 ]; then
        echo "FAILED: in $language the widest line of --help takes $widest columns:"; cat "$work/help.$language"
        failures=$((failures + 1))
    fi
done
if ! grep -q "終了ステータス" "$work/help.ja_JP.UTF-8"; then
    echo "FAILED: the help under LANG=ja_JP.UTF-8 is not Japanese:"; cat "$work/help.ja_JP.UTF-8"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
