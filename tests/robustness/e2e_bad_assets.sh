#!/usr/bin/env bash
# The real game under Xvfb with damaged asset folders: it starts, the race runs, and it quits
# through the menu (Escape, Escape) by itself with status 0, whatever is missing or broken.
# Its stderr names what went wrong: one line naming every place looked in when no data folder
# is found, one warning line per file that cannot be loaded.
# $1: game binary, $2: repository root.
source "$(dirname "$0")/../e2e/lib.sh"
game="$1"
root="$2"

# Copies files/ into a fresh folder for the case and runs the game there.
start_damaged_game() {
    local dir="$E2E_TMP/$1"
    mkdir -p "$dir"
    cp -r "$root/files" "$dir/files"
    CASE_DIR="$dir"
}

run_case_game() {
    (cd "$CASE_DIR" && ALSOFT_DRIVERS=null exec "${1:-$game}") >"$CASE_DIR/stdout" 2>"$CASE_DIR/stderr" &
    GAME_PID=$!
    GAME_STDERR="$CASE_DIR/stderr"
}

# Every line of the case's stderr is a load warning, and each file given has exactly one.
expect_warnings() {
    local name="$1" lines
    shift
    lines="$(grep -c . "$CASE_DIR/stderr" || true)"
    [ "$lines" = "$#" ] || fail "$name: $# warning lines expected, got: $(cat "$CASE_DIR/stderr")"
    local file
    for file in "$@"; do
        [ "$(grep -c "^sabulor: warning: cannot load $file: ." "$CASE_DIR/stderr")" = 1 ] ||
            fail "$name: no single warning for $file: $(cat "$CASE_DIR/stderr")"
    done
}

# Overwrites bytes from an offset with a fixed pattern, keeping the file's length.
scramble() {
    local size
    size="$(stat -c %s "$1")"
    [ "$size" -gt "$2" ] || return 0
    head -c "$((size - $2))" /dev/zero | tr '\0' 'Q' | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# A PCM WAV whose header says 0 samples per second.
write_rate_zero_wav() {
    printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00' >"$1"
    printf '\x00\x00\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08' >>"$1"
}

# A key press without moving the focus again (every focus change may pause the race).
tap() {
    xdotool keydown "$1"
    sleep 0.15
    xdotool keyup "$1"
    sleep 0.15
}

play_and_quit() {
    local name="$1" window status
    window="$(wait_window)"
    sleep 0.5
    xdotool windowfocus "$window" >/dev/null 2>&1 || true
    tap space
    sleep 0.5
    tap Return
    xdotool keydown Up
    sleep 1.5
    xdotool keyup Up
    kill -0 "$GAME_PID" 2>/dev/null || fail "$name: the game ended while driving: $(tail -3 "$CASE_DIR/stderr")"
    # Escape opens the menu, Escape in it starts the quit fade. A lost focus pauses the race
    # and a paused race ignores Escape, so a second try leaves the pause with P first.
    for attempt in 1 2 3; do
        [ "$attempt" -gt 1 ] && tap p
        tap Escape
        sleep 0.5
        tap Escape
        for _ in $(seq 50); do
            kill -0 "$GAME_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$GAME_PID" 2>/dev/null || break
    done
    kill -0 "$GAME_PID" 2>/dev/null && fail "$name: the game did not quit through the menu"
    status=0
    wait "$GAME_PID" || status=$?
    GAME_PID=""
    [ "$status" = 0 ] || fail "$name: exit status $status: $(tail -3 "$CASE_DIR/stderr")"
    if grep -E -q "Sanitizer|runtime error:|Segmentation|Aborted" "$CASE_DIR/stderr"; then
        fail "$name: $(head -5 "$CASE_DIR/stderr")"
    fi
    echo "$name: ok (quit on try $attempt)"
}

start_xvfb

# No asset folder at all. A copy of the binary, so that it does not find the repository's
# files/ as it does from the build tree.
mkdir -p "$E2E_TMP/no_files" "$E2E_TMP/bin"
cp "$game" "$E2E_TMP/bin/sabulor"
CASE_DIR="$E2E_TMP/no_files"
SABULOR_DATA="$E2E_TMP/nowhere" run_case_game "$E2E_TMP/bin/sabulor"
play_and_quit "no files folder"
[ "$(grep -c . "$CASE_DIR/stderr")" = 1 ] || fail "no files folder: not one line: $(cat "$CASE_DIR/stderr")"
for place in "\$SABULOR_DATA $E2E_TMP/nowhere" "$CASE_DIR (working directory)" "$E2E_TMP/share/sabulor"; do
    grep -q "^sabulor: no game data.*$place" "$CASE_DIR/stderr" ||
        fail "no files folder: $place not named: $(cat "$CASE_DIR/stderr")"
done

# A corrupt heightmap and a truncated terrain texture (both still decode, so they are not
# reported), a missing house texture and a missing sky side.
start_damaged_game corrupt_heightmap
scramble "$CASE_DIR/files/courses/desert/trrndesert.bmp" 100
head -c 3000 "$root/files/courses/desert/trrndesert.jpg" >"$CASE_DIR/files/courses/desert/trrndesert.jpg"
rm "$CASE_DIR/files/haus.jpg" "$CASE_DIR/files/dunes/left.jpg"
run_case_game
play_and_quit "corrupt heightmap"
expect_warnings "corrupt heightmap" files/haus.jpg files/dunes/left.jpg
grep -q "cannot load files/haus.jpg: No such file or directory" "$CASE_DIR/stderr" ||
    fail "corrupt heightmap: the reason is not given: $(cat "$CASE_DIR/stderr")"

# Broken sounds and pictures through the real decoders: an empty, a cut and a rate-0 WAV, a
# truncated font, a sky bottom that is a folder and a placement map that is a WAV file.
start_damaged_game broken_sounds_and_pictures
: >"$CASE_DIR/files/eng.wav"
head -c 30 "$root/files/skd.wav" >"$CASE_DIR/files/skd.wav"
write_rate_zero_wav "$CASE_DIR/files/crs.wav"
head -c 700 "$root/files/font.bmp" >"$CASE_DIR/files/font.bmp"
rm -f "$CASE_DIR/files/dunes/bottom.jpg"
mkdir "$CASE_DIR/files/dunes/bottom.jpg"
cp "$root/files/eng.wav" "$CASE_DIR/files/courses/desert/trees.bmp"
run_case_game
play_and_quit "broken sounds and pictures"
expect_warnings "broken sounds and pictures" files/eng.wav files/skd.wav files/crs.wav \
    files/font.bmp files/courses/desert/trees.bmp
