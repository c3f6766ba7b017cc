# Shared helpers of the end-to-end tests: a private Xvfb display, the real game binary run in a
# scratch folder that holds files/, window lookup, key presses and screen captures.
set -euo pipefail

E2E_TMP="$(mktemp -d /tmp/sabulor-e2e.XXXXXX)"
# The game keeps settings and records under the XDG folders: they point into the scratch folder,
# so a run never reads or changes the developer's own files, nor what another run left.
export XDG_DATA_HOME="$E2E_TMP/xdg/data" XDG_CONFIG_HOME="$E2E_TMP/xdg/config"
XVFB_PID=""
GAME_PID=""
WM_PID=""

e2e_cleanup() {
    [ -n "$GAME_PID" ] && kill -KILL "$GAME_PID" 2>/dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_KEEP:-}" ]; then
        mkdir -p "$E2E_KEEP" && cp -r "$E2E_TMP"/. "$E2E_KEEP"/ 2>/dev/null || true
    fi
    exit 1
}

# Starts Xvfb on a free display number and exports DISPLAY. Xvfb picks the number itself
# (-displayfd), so tests started at the same moment never share or steal a display.
# $1: screen size, 1280x1024 unless given.
start_xvfb() {
    local number="$E2E_TMP/display"
    # -noreset: by default the server resets when its last client leaves, and the xdpyinfo
    # below is its first client; a game connecting during that reset is refused ("no display").
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$number" ] && DISPLAY=":$(head -1 "$number")" xdpyinfo >/dev/null 2>&1; then
            export DISPLAY=":$(head -1 "$number")"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    fail "no Xvfb display could be started"
}

start_wm() {
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 1
}

# Runs the game in the scratch folder with the repository's files/ beside it.
# $1: game binary, $2: repository root, then the game's own arguments.
start_game() {
    ln -sfn "$2/files" "$E2E_TMP/files"
    (cd "$E2E_TMP" && ALSOFT_DRIVERS=null exec "$1" "${@:3}") >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr" &
    GAME_PID=$!
}

# As start_game (no arguments), with the sound mix written to $E2E_TMP/mix.wav through OpenAL
# Soft's wave backend so that it can be measured.
start_game_recording_sound() {
    cat >"$E2E_TMP/alsoft.conf" <<CONF
[general]
drivers = wave
[wave]
file = $E2E_TMP/mix.wav
CONF
    ln -sfn "$2/files" "$E2E_TMP/files"
    (cd "$E2E_TMP" && ALSOFT_CONF="$E2E_TMP/alsoft.conf" ALSOFT_DRIVERS=wave exec "$1") \
        >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr" &
    GAME_PID=$!
}

# Waits up to 15 s for the game to end and fails unless it ended with status 0.
# $1: what the failure message says went wrong.
expect_clean_exit() {
    local status=""
    for _ in $(seq 150); do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            wait "$GAME_PID" && status=0 || status=$?
            break
        fi
        sleep 0.1
    done
    GAME_PID=""
    [ "$status" = "0" ] || fail "$1 (status '$status')"
}

# Prints the id of the game's window once it is mapped.
wait_window() {
    local id=""
    for _ in $(seq 100); do
        id="$(xdotool search --onlyvisible --name '^Sabulor$' 2>/dev/null | head -1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$GAME_PID" 2>/dev/null ||
            fail "the game ended before its window appeared: $(cat "${GAME_STDERR:-$E2E_TMP/stderr}" 2>&1)"
        sleep 0.1
    done
    fail "no window titled Sabulor"
}

# Window size as "WxH".
window_size() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# Gives the window the focus once; activating it again before every key would make the game see
# the focus leave and come back, which pauses the race.
focus_window() {
    if [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$1" ]; then
        xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" >/dev/null 2>&1 || true
    fi
}

press() {
    local window="$1"
    shift
    focus_window "$window"
    local key
    for key in "$@"; do
        xdotool keydown "$key"
        sleep 0.25
        xdotool keyup "$key"
        sleep 0.25
    done
}

hold() {
    local window="$1" key="$2" seconds="$3"
    focus_window "$window"
    xdotool keydown "$key"
    sleep "$seconds"
    xdotool keyup "$key"
}

# Captures the window's client area into a PNG file.
capture() {
    import -window "$1" "$2" 2>/dev/null
}

# Mean colour of a rectangle as "r g b" (0..255): $1 picture, $2 geometry WxH+X+Y.
mean_rgb() {
    convert "$1" -crop "$2" +repage -resize '1x1!' -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

# Root-mean-square difference of two pictures, 0..1.
picture_difference() {
    { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -E 's/.*\(([0-9.e-]+)\).*/\1/'
}

less_than() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'
}

# Captures the window into $3 until the region $2 differs from picture $1 by more than $4
# (RMS, 0..1), for up to $5 seconds; prints the last difference.
await_change() {
    local before="$1" geometry="$2" out="$3" threshold="$4" seconds="$5"
    local difference=0
    convert "$before" -crop "$geometry" +repage "$E2E_TMP/await_a.png"
    for _ in $(seq $((seconds * 4))); do
        capture "$window" "$out"
        convert "$out" -crop "$geometry" +repage "$E2E_TMP/await_b.png"
        difference="$(picture_difference "$E2E_TMP/await_a.png" "$E2E_TMP/await_b.png")"
        less_than "$threshold" "$difference" && break
        sleep 0.25
    done
    echo "$difference"
}

# Number of bright pixels (grey above 80%) in region $2 of picture $1.
bright_pixels() {
    convert "$1" -crop "$2" +repage -colorspace gray -threshold 80% -format '%[fx:int(mean*w*h+0.5)]' info:
}
