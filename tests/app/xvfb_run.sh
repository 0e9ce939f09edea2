#!/usr/bin/env bash
# Runs a program on a headless X server of its own, with a window manager when one is
# installed, so that it draws with the real fonts as on a desktop; both are stopped afterwards.
#   xvfb_run.sh WIDTHxHEIGHT PROGRAM [ARGS...]
# Exits 77 (skipped) when Xvfb is missing; else with the program's status.
set -euo pipefail

size="$1"
shift
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb not found (scripts/install-deps.sh test installs it)" >&2
    exit 77
fi
state="$(mktemp -d)"
# Xvfb picks a free display itself and writes its number to fd 3
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$state/display" </dev/null >"$state/xvfb.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$state"' EXIT
for _ in $(seq 1 100); do
    [ -s "$state/display" ] && break
    sleep 0.1
done
if [ ! -s "$state/display" ]; then
    echo "Xvfb did not start: $(cat "$state/xvfb.log")" >&2
    exit 1
fi
display=":$(tr -d '\n' <"$state/display")"
# with a window manager when one is installed (scripts/install-deps.sh test installs openbox):
# frames, placement and the focus then come as on a desktop
manager=""
if command -v openbox >/dev/null; then
    DISPLAY="$display" openbox --sm-disable </dev/null >"$state/openbox.log" 2>&1 &
    manager=$!
    trap 'kill "$manager" 2>/dev/null || true; kill "$server" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$state"' EXIT
    # it owns the screen once it has written its first line or a moment has passed
    for _ in $(seq 1 20); do
        [ -s "$state/openbox.log" ] && break
        sleep 0.1
    done
fi
status=0
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
