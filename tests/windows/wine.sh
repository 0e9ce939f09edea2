#!/usr/bin/env bash
# One wine session for the Windows tests: the build's own prefix, one headless X display.
#   wine.sh start            create the prefix once, start Xvfb for this session
#   wine.sh run PROGRAM ...  run a Windows program in the session
#   wine.sh stop             wait for the session's wine processes, then stop its Xvfb
# Environment: QUORLIN_WINE (the wine64 loader) and WINEPREFIX (a folder of the build).
# Every program of a session must see the same display: wine starts its desktop process with
# the first program of a session, and a window-less start would leave later windows none.
set -euo pipefail

: "${QUORLIN_WINE:?QUORLIN_WINE names the wine64 loader}"
: "${WINEPREFIX:?WINEPREFIX names the wine prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# no Mono or Gecko installer prompts: the programs need neither
export WINEDLLOVERRIDES="mscoree,mshtml="
state="$WINEPREFIX.session"

# Waits for the session's wine processes to end; ends them after a minute (a hung test).
end_session() {
    local server
    server="$(wineserver_path)"
    timeout 60 "$server" -w || "$server" -k || true
}

# Stops the Xvfb this session started (by its recorded id, and only if that is still an Xvfb).
stop_display() {
    if [ -f "$state/xvfb.pid" ]; then
        local pid
        pid="$(cat "$state/xvfb.pid")"
        if [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = Xvfb ]; then kill "$pid" 2>/dev/null || true; fi
        rm -f "$state/xvfb.pid"
    fi
    rm -f "$state/display"
}

wineserver_path() {
    local dir
    dir="$(dirname "$(readlink -f "$QUORLIN_WINE")")"
    for name in wineserver64 wineserver; do
        if [ -x "$dir/$name" ]; then echo "$dir/$name"; return; fi
    done
    command -v wineserver
}

case "${1:-}" in
    start)
        mkdir -p "$state"
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            echo "creating the wine prefix $WINEPREFIX"
            env -u DISPLAY "$QUORLIN_WINE" wineboot --init >"$state/wineboot.log" 2>&1
            # windows on a virtual desktop: without a window manager, wine would wait two
            # seconds for each closing top-level window to be withdrawn; and a Japanese face
            # for the dialogs' font, so that a screenshot shows their texts
            printf '%s\r\n' 'REGEDIT4' '' \
                '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
                '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1280x1024"' '' \
                '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' '"MS UI Gothic"="Noto Sans CJK JP"' \
                >"$state/settings.reg"
            (cd "$state" && env -u DISPLAY "$QUORLIN_WINE" regedit /S settings.reg >>wineboot.log 2>&1)
        fi
        # a session left over from an interrupted run ends first
        end_session
        stop_display
        # Xvfb picks a free display itself and writes its number to fd 3; the test driver
        # must not wait for its output, so nothing of it stays on ctest's pipes
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" \
            </dev/null >"$state/xvfb.log" 2>&1 &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 1 100); do
            [ -s "$state/display" ] && break
            sleep 0.1
        done
        if [ ! -s "$state/display" ]; then
            echo "Xvfb did not start: $(cat "$state/xvfb.log")" >&2
            exit 1
        fi
        echo "wine session on display :$(tr -d '\n' <"$state/display")"
        ;;
    run)
        shift
        if [ -s "$state/display" ]; then
            export DISPLAY=":$(tr -d '\n' <"$state/display")"
        fi
        exec "$QUORLIN_WINE" "$@"
        ;;
    stop)
        if [ -d "$WINEPREFIX" ]; then end_session; fi
        stop_display
        ;;
    *)
        echo "usage: $0 start|run PROGRAM [ARGS...]|stop" >&2
        exit 2
        ;;
esac
