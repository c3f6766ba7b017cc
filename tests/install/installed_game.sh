#!/usr/bin/env bash
# The installed game, away from the repository. Two ways in:
#   install: `cmake --install` with DESTDIR into a scratch folder; the installed files pass
#            desktop-file-validate, appstreamcli validate and man; the game runs from another
#            working directory, finds its data beside the executable, shows the start picture,
#            reaches the race and quits with status 0. Its working directory is then removed
#            (as root, permission bits would not stop a write), so F12 lands in the pictures
#            folder.
#   package: the .deb made by CPack, unpacked with dpkg-deb -x into a different folder than the
#            one it names: the same run, F12 writes into the working directory.
# $1: install | package, $2: game binary (unused, the build's), $3: repository root, $4: build
# folder.
source "$(dirname "$0")/../e2e/lib.sh"
mode="$1"
root="$3"
build="$4"

# Quits through the menu (Escape opens it, Escape in it quits); a lost focus pauses the race
# and a paused race ignores Escape, so a second try leaves the pause with P first.
tap() {
    xdotool keydown "$1"
    sleep 0.15
    xdotool keyup "$1"
    sleep 0.15
}

quit_through_menu() {
    local attempt status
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
    kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not quit through the menu"
    status=0
    wait "$GAME_PID" || status=$?
    GAME_PID=""
    [ "$status" = 0 ] || fail "exit status $status: $(tail -3 "$E2E_TMP/stderr")"
}

# Runs the installed binary $1 from working directory $2 up to the race, presses F12 and quits;
# $3: "remove" to remove the working directory before F12.
run_installed() {
    local binary="$1" workdir="$2" removeWorkdir="$3" window diff0 diff1
    mkdir -p "$workdir" "$E2E_TMP/home"
    (cd "$workdir" && HOME="$E2E_TMP/home" XDG_PICTURES_DIR="$E2E_TMP/pictures" \
        ALSOFT_DRIVERS=null exec "$binary") >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr" &
    GAME_PID=$!
    window="$(wait_window)"
    convert "$data/files/start.jpg" "$E2E_TMP/start.png"
    sleep 1
    capture "$window" "$E2E_TMP/shot_start.png"
    diff0="$(picture_difference "$E2E_TMP/shot_start.png" "$E2E_TMP/start.png")"
    less_than "$diff0" 0.08 || fail "the start picture is not on screen (difference $diff0)"

    xdotool windowfocus "$window" >/dev/null 2>&1 || true
    tap space
    sleep 0.5
    tap Return
    xdotool keydown Up
    sleep 1.5
    xdotool keyup Up
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended in the race: $(tail -3 "$E2E_TMP/stderr")"
    capture "$window" "$E2E_TMP/shot_race.png"
    diff1="$(picture_difference "$E2E_TMP/shot_race.png" "$E2E_TMP/start.png")"
    less_than 0.05 "$diff1" || fail "the race is not shown ($diff1)"
    # The race draws the world: a missing data folder would leave the sky and sand black.
    less_than 0.15 "$(convert "$E2E_TMP/shot_race.png" -colorspace gray -format '%[fx:mean]' info:)" ||
        fail "the race picture is dark: no data found?"

    [ "$removeWorkdir" = remove ] && rmdir "$workdir"
    tap F12
    sleep 1
    quit_through_menu
    echo "start picture difference $diff0, race difference $diff1"
}

# Exactly one JPEG screenshot in folder $1.
expect_one_shot() {
    local shots
    shots=("$1"/scrnsht_*.jpg)
    [ -f "${shots[0]}" ] && [ "${#shots[@]}" = 1 ] || fail "no single screenshot in $1: $(ls -a "$1" 2>&1)"
    [ "$(head -c 2 "${shots[0]}" | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "${shots[0]} is no JPEG"
}

start_xvfb
start_wm

case "$mode" in
install)
    dest="$E2E_TMP/dest"
    DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$E2E_TMP/install.log" ||
        fail "cmake --install: $(tail -3 "$E2E_TMP/install.log")"
    for f in games/sabulor share/sabulor/files/start.jpg share/sabulor/files/dunes/top.jpg \
        share/applications/io.github.sabulor.Sabulor.desktop \
        share/metainfo/io.github.sabulor.Sabulor.metainfo.xml share/man/man6/sabulor.6.gz \
        share/icons/hicolor/48x48/apps/sabulor.png share/icons/hicolor/64x64/apps/sabulor.png \
        share/icons/hicolor/128x128/apps/sabulor.png share/icons/hicolor/256x256/apps/sabulor.png \
        share/icons/hicolor/512x512/apps/sabulor.png; do
        [ -e "$dest/usr/$f" ] || fail "not installed: $f"
    done
    for size in 48 64 128 256 512; do
        [ "$(identify -format '%wx%h' "$dest/usr/share/icons/hicolor/${size}x${size}/apps/sabulor.png")" = "${size}x${size}" ] ||
            fail "icon $size has the wrong size"
    done
    desktop-file-validate "$dest/usr/share/applications/io.github.sabulor.Sabulor.desktop" ||
        fail "desktop-file-validate"
    appstreamcli validate --no-net "$dest/usr/share/metainfo/io.github.sabulor.Sabulor.metainfo.xml" ||
        fail "appstreamcli validate"
    man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$dest/usr/share/man/man6/sabulor.6.gz" 2>&1 >"$E2E_TMP/man.txt")"
    [ -z "$man_warnings" ] || fail "man warnings: $man_warnings"
    for section in OPTIONS KEYS ENVIRONMENT FILES; do
        grep -q "^$section" "$E2E_TMP/man.txt" || fail "man page lacks $section"
    done
    grep -q -- "--data" "$E2E_TMP/man.txt" || fail "man page lacks --data"

    data="$dest/usr/share/sabulor"
    run_installed "$dest/usr/games/sabulor" "$E2E_TMP/elsewhere" remove
    expect_one_shot "$E2E_TMP/pictures/Sabulor"
    grep -q "screenshots go to $E2E_TMP/pictures/Sabulor" "$E2E_TMP/stderr" ||
        fail "no line about the pictures folder: $(cat "$E2E_TMP/stderr")"
    # Nothing else is said when every file loads.
    [ "$(grep -c . "$E2E_TMP/stderr")" = 1 ] || fail "unexpected output: $(cat "$E2E_TMP/stderr")"
    echo "installed game: ok"
    ;;
package)
    cpack --config "$build/CPackConfig.cmake" -B "$E2E_TMP/package" >"$E2E_TMP/cpack.log" 2>&1 ||
        fail "cpack: $(tail -5 "$E2E_TMP/cpack.log")"
    deb="$(ls "$E2E_TMP"/package/sabulor_*.deb)"
    info="$(dpkg-deb --info "$deb")"
    for want in "Package: sabulor" "Section: games" "Maintainer: " "Description: " \
        "libsdl2-2.0-0" "libsdl2-image-2.0-0" "libopenal1"; do
        grep -q -- "$want" <<<"$info" || fail "dpkg-deb --info lacks $want: $info"
    done
    version="$(grep -oP 'project\(sabulor VERSION \K[0-9.]+' "$root/CMakeLists.txt")"
    grep -q "Version: $version" <<<"$info" || fail "package version is not $version"
    # Unpacked somewhere else than /usr: the executable finds the data beside it.
    mkdir -p "$E2E_TMP/relocated/opt/sabulor"
    dpkg-deb -x "$deb" "$E2E_TMP/relocated/opt/sabulor"
    data="$E2E_TMP/relocated/opt/sabulor/usr/share/sabulor"
    run_installed "$E2E_TMP/relocated/opt/sabulor/usr/games/sabulor" "$E2E_TMP/elsewhere" keep
    expect_one_shot "$E2E_TMP/elsewhere"
    [ ! -s "$E2E_TMP/stderr" ] || fail "unexpected output: $(cat "$E2E_TMP/stderr")"
    echo "package: ok ($(stat -c %s "$deb") bytes; $(grep Depends <<<"$info"))"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
