#!/usr/bin/env bash
# The real game under Xvfb against hostile files, a second game, the close box, signals and a
# full standard output.
# Each case checks that the game ends with status 0, that nothing the player saved is lost,
# and what stderr says. Every case runs; the script fails at the end when any of them failed.
# $1: game binary, $2: repository root.
source "$(dirname "$0")/../e2e/lib.sh"
game="$(realpath "$1")"
root="$2"
failed=()

# A case's own folder holding files/ (links to the repository's files) and its XDG folders.
new_case() {
    CASE_DIR="$E2E_TMP/$1"
    mkdir -p "$CASE_DIR/files"
    for file in "$root"/files/*; do
        ln -s "$file" "$CASE_DIR/files/"
    done
    export XDG_CONFIG_HOME="$CASE_DIR/config" XDG_DATA_HOME="$CASE_DIR/data"
    export XDG_PICTURES_DIR="$CASE_DIR/pictures"
}

# Starts the game in folder $1 (default: the case's); its stderr goes to the case's stderr$2.
launch() {
    (cd "${1:-$CASE_DIR}" && ALSOFT_DRIVERS=null exec "$game") >"$CASE_DIR/stdout${2:-}" \
        2>"$CASE_DIR/stderr${2:-}" &
    GAME_PID=$!
    echo "$GAME_PID" >>"$E2E_TMP/pids"
}

# The game's window, found by its process.
window_of() {
    local id=""
    for _ in $(seq 150); do
        id="$(xdotool search --all --onlyvisible --pid "$1" --name '^Sabulor$' 2>/dev/null | head -1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$1" 2>/dev/null || fail "the game ended before its window appeared"
        sleep 0.1
    done
    fail "no window for process $1"
}

# Waits up to 20 s for process $1 to end; fails unless its status is 0.
ended_with_zero() {
    local status=""
    for _ in $(seq 200); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1" && status=0 || status=$?
            break
        fi
        sleep 0.1
    done
    [ "$status" = 0 ] || fail "$2 (status '${status:-still running}')"
}

lines_of() {
    grep -c . "$1" || true
}

setting() {  # the value of key $1 in settings file $2
    sed -nE "s/^$1 = (.*)$/\1/p" "$2"
}

# Raises window $1 and gives it the focus through the window manager (two windows of one title
# lie on top of each other).
activate() {
    wmctrl -i -a "$1"
    sleep 0.7
}

# Waits up to 5 s for key $1 to have value $2 in settings file $3.
saved_within() {
    for _ in $(seq 50); do
        [ -f "$3" ] && [ "$(setting "$1" "$3")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

run_case() {
    if ("$@"); then
        echo "$1: ok"
    else
        failed+=("$1")
    fi
    # A case that failed may leave its games running.
    while read -r pid; do
        kill -KILL "$pid" 2>/dev/null || true
    done <"$E2E_TMP/pids"
    : >"$E2E_TMP/pids"
}

# A placement map that is a FIFO and a heightmap that is a link to /dev/zero: the game neither
# blocks nor eats memory; one warning each; the race runs without a record.
fifo_and_device() {
    new_case fifo
    # The course's own folder, of links, with its two files replaced.
    course="$CASE_DIR/files/courses/desert"
    rm "$CASE_DIR/files/courses"
    mkdir -p "$course"
    for file in "$root"/files/courses/desert/*; do
        ln -s "$file" "$course/"
    done
    rm "$course/trees.bmp" "$course/trrndesert.bmp"
    mkfifo "$course/trees.bmp"
    ln -s /dev/zero "$course/trrndesert.bmp"
    launch
    local window
    window="$(window_of "$GAME_PID")"
    sleep 1
    press "$window" space
    sleep 1
    press "$window" Down Down Down Return  # the menu's Quit
    ended_with_zero "$GAME_PID" "FIFO and device: the game did not quit"
    [ "$(lines_of "$CASE_DIR/stderr")" = 2 ] || fail "FIFO and device: $(cat "$CASE_DIR/stderr")"
    grep -q "files/courses/desert/trees.bmp: not a" "$CASE_DIR/stderr" || fail "FIFO not named"
    grep -q "files/courses/desert/trrndesert.bmp: not a" "$CASE_DIR/stderr" ||
        fail "device not named"
}

# The working directory on a full disk (a small tmpfs, filled): F12 writes no empty picture
# there; the shot goes to the pictures folder, and one line says so.
full_disk() {
    new_case full
    local namespace=()
    if unshare -m true 2>/dev/null; then
        namespace=(unshare -m)
    elif unshare -rm true 2>/dev/null; then
        namespace=(unshare -rm)
    else
        echo "full disk: not run, no mount namespace can be made here"
        return 0
    fi
    mkdir -p "$CASE_DIR/mnt"
    # The folder is listed before the namespace (and its tmpfs) goes away with the game.
    (SABULOR_DATA="$CASE_DIR" ALSOFT_DRIVERS=null "${namespace[@]}" bash -c '
        mount -t tmpfs -o size=256k tmpfs "$1" || exit 90
        head -c 1M /dev/zero >"$1/filler" 2>/dev/null
        cd "$1" && "$2"
        status=$?
        ls -l "$1" >"$3"
        exit $status' full "$CASE_DIR/mnt" "$game" "$CASE_DIR/listing") \
        >"$CASE_DIR/stdout" 2>"$CASE_DIR/stderr" &
    GAME_PID=$!
    echo "$GAME_PID" >>"$E2E_TMP/pids"
    local window
    window="$(wait_window)"
    sleep 1
    press "$window" space
    sleep 1
    press "$window" Return F12
    sleep 1
    press "$window" Escape Escape
    ended_with_zero "$GAME_PID" "full disk: the game did not quit"
    ! grep -q "scrnsht" "$CASE_DIR/listing" || fail "full disk: $(cat "$CASE_DIR/listing")"
    local shot
    shot="$(ls "$CASE_DIR/pictures/Sabulor/"scrnsht_*.jpg 2>/dev/null | head -1)"
    [ -n "$shot" ] && [ "$(head -c 2 "$shot" | od -An -tx1 | tr -d ' ')" = ffd8 ] ||
        fail "full disk: no picture in the pictures folder"
    [ "$(lines_of "$CASE_DIR/stderr")" = 1 ] && grep -q "screenshots go to" "$CASE_DIR/stderr" ||
        fail "full disk: $(cat "$CASE_DIR/stderr")"
}

# Two games share the settings: A lowers the volume, then B (started before) raises the view
# range. Both changes are kept.
two_games() {
    new_case two
    mkdir -p "$CASE_DIR/b"
    ln -s "$CASE_DIR/files" "$CASE_DIR/b/files"
    launch "" a
    local a="$GAME_PID" windowA windowB
    launch "$CASE_DIR/b" b
    local b="$GAME_PID"
    windowA="$(window_of "$a")"
    windowB="$(window_of "$b")"
    local file="$XDG_CONFIG_HOME/sabulor/settings.ini"
    sleep 1
    # Each window is given the focus and a moment before its keys.
    activate "$windowA"
    press "$windowA" space
    activate "$windowB"
    press "$windowB" space
    activate "$windowA"
    press "$windowA" Down Left Left
    saved_within masterVolume 55 "$file" || fail "two games: A's volume not saved"
    activate "$windowB"
    press "$windowB" Down Down Right Right
    saved_within viewRange 60 "$file" || fail "two games: B's view range not saved"
    press "$windowA" Escape  # Escape in the menu quits
    press "$windowB" Escape
    ended_with_zero "$a" "two games: A did not quit"
    ended_with_zero "$b" "two games: B did not quit"
    [ "$(setting masterVolume "$file")" = 55 ] && [ "$(setting viewRange "$file")" = 60 ] ||
        fail "two games: a change was lost: $(cat "$file")"
    [ "$(cat "$CASE_DIR/stderra" "$CASE_DIR/stderrb")" = "" ] ||
        fail "two games: $(cat "$CASE_DIR/stderra" "$CASE_DIR/stderrb")"
}

# The window manager's close request at the start screen and while driving: the game ends at
# once with status 0 and says nothing (it is an ordinary way to quit).
close_box() {
    new_case close
    local window
    for when in start driving; do
        launch
        window="$(window_of "$GAME_PID")"
        sleep 1
        if [ "$when" = driving ]; then
            press "$window" space Return
            hold "$window" Up 1
        fi
        wmctrl -c Sabulor
        ended_with_zero "$GAME_PID" "close box ($when): the game did not quit"
        [ "$(lines_of "$CASE_DIR/stderr")" = 0 ] || fail "close box: $(cat "$CASE_DIR/stderr")"
    done
}

# SIGTERM, SIGINT or SIGHUP right after a setting changed: the save is finished, status 0, and
# one line names the signal.
signal_during_a_save() {
    local signal window file
    for signal in TERM INT HUP; do
        new_case "sig$signal"
        file="$XDG_CONFIG_HOME/sabulor/settings.ini"
        launch
        window="$(window_of "$GAME_PID")"
        sleep 1
        press "$window" space Down Left
        kill -"$signal" "$GAME_PID"
        ended_with_zero "$GAME_PID" "SIG$signal: the game did not end with status 0"
        [ "$(setting masterVolume "$file")" = 65 ] || fail "SIG$signal: the save was lost"
        ! ls "$XDG_CONFIG_HOME"/sabulor/*.tmp* >/dev/null 2>&1 ||
            fail "SIG$signal: a temporary file"
        [ "$(lines_of "$CASE_DIR/stderr")" = 1 ] && grep -q "SIG$signal" "$CASE_DIR/stderr" ||
            fail "SIG$signal: $(cat "$CASE_DIR/stderr")"
    done
}

# --help and --version into a full standard output: a non-zero status and one line saying so.
help_to_a_full_output() {
    new_case full_output
    local option status
    for option in --help --version; do
        status=0
        "$game" "$option" >/dev/full 2>"$CASE_DIR/stderr" || status=$?
        [ "$status" != 0 ] || fail "$option into /dev/full: status 0"
        [ "$(lines_of "$CASE_DIR/stderr")" = 1 ] || fail "$option: $(cat "$CASE_DIR/stderr")"
        "$game" "$option" >/dev/null || fail "$option: status $? into /dev/null"
    done
}

: >"$E2E_TMP/pids"
start_xvfb
start_wm
# E2E_CASES picks cases by name (all by default).
for name in ${E2E_CASES:-help_to_a_full_output fifo_and_device full_disk two_games close_box \
    signal_during_a_save}; do
    run_case "$name"
done
[ "${#failed[@]}" = 0 ] || fail "cases failed: ${failed[*]}"
