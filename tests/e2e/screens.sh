#!/usr/bin/env bash
# The real game on a 1920 x 1080 screen (Xvfb, openbox): in its 1024 x 768 window, in a window
# resized to 1600 x 900 and fullscreen (--fullscreen, and F11 from a window, which is saved),
# the picture is scaled to the largest size that fits, centred with black bars; F12 writes it
# without the bars at the drawn size. The 1440 x 1080 picture agrees with the 1024 x 768 one
# when scaled down and holds more fine detail than the small one blown up: it is drawn at the
# screen's real pixels, not scaled afterwards.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"
settings="$XDG_CONFIG_HOME/sabulor/settings.ini"

start_xvfb 1920x1080
start_wm

# Starts the game with the arguments given, leaves the start screen and starts the race; the
# car then stands still at the start, so every run shows the same cockpit view.
run_race() {
    start_game "$game" "$root" "$@"
    window="$(wait_window)"
    sleep 1
    press "$window" space
    sleep 2
    press "$window" Return
    sleep 5  # the fade-in is over
}

# Writes a screenshot with F12 into $1 and prints its size "WxH".
screenshot() {
    rm -f "$E2E_TMP"/scrnsht_*.jpg
    press "$window" F12
    local shot=""
    for _ in $(seq 40); do
        shot="$(ls "$E2E_TMP"/scrnsht_*.jpg 2>/dev/null | head -1 || true)"
        [ -n "$shot" ] && break
        sleep 0.25
    done
    [ -n "$shot" ] || fail "F12 wrote no screenshot"
    sleep 0.5  # the file is complete
    mv "$shot" "$1"
    identify -format '%wx%h' "$1"
}

stop_game() {
    kill "$GAME_PID" 2>/dev/null || true
    wait "$GAME_PID" 2>/dev/null || true
    GAME_PID=""
}

# Mean brightness 0..1 of region $2 of picture $1.
brightness() {
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean]' info:
}

# Fine detail of region $2 of picture $1: how far it is from a slightly blurred copy (RMS).
fine_detail() {
    convert "$1" -crop "$2" +repage -colorspace gray "$E2E_TMP/detail_a.png"
    convert "$E2E_TMP/detail_a.png" -blur 0x1.5 "$E2E_TMP/detail_b.png"
    picture_difference "$E2E_TMP/detail_a.png" "$E2E_TMP/detail_b.png"
}

# Bars $1 wide at the left and right of screen capture $2 ($3 x $4) are black; the picture
# between them is not.
check_side_bars() {
    local bar="$1" shot="$2" w="$3" h="$4"
    local left right middle
    left="$(brightness "$shot" "$((bar - 2))x${h}+0+0")"
    right="$(brightness "$shot" "$((bar - 2))x${h}+$((w - bar + 2))+0")"
    middle="$(brightness "$shot" "$((w - 2 * bar))x${h}+${bar}+0")"
    less_than "$left" 0.01 && less_than "$right" 0.01 ||
        fail "no black bars at the sides ($left, $right) in $shot"
    less_than 0.1 "$middle" || fail "no picture between the bars ($middle) in $shot"
}

# 1. The default window: 1024 x 768, and the screenshot as before.
run_race --window
[ "$(window_size "$window")" = "1024x768" ] || fail "window size $(window_size "$window")"
size="$(screenshot "$E2E_TMP/small.jpg")"
[ "$size" = "1024x768" ] || fail "screenshot in the default window is $size"

# 2. The window resized to 1600 x 900: a 1200 x 900 picture between bars 200 wide.
xdotool windowsize "$window" 1600 900
sleep 2
[ "$(window_size "$window")" = "1600x900" ] || fail "resized window is $(window_size "$window")"
capture "$window" "$E2E_TMP/window1600.png"
check_side_bars 200 "$E2E_TMP/window1600.png" 1600 900
size="$(screenshot "$E2E_TMP/window1600.jpg")"
[ "$size" = "1200x900" ] || fail "screenshot in the 1600 x 900 window is $size"

# 3. F11 makes it fullscreen, and the choice is saved.
press "$window" F11
sleep 2
[ "$(window_size "$window")" = "1920x1080" ] || fail "F11 gave a window of $(window_size "$window")"
for _ in $(seq 20); do
    grep -q '^fullscreen = true' "$settings" 2>/dev/null && break
    sleep 0.25
done
grep -q '^fullscreen = true' "$settings" || fail "fullscreen not saved: $(cat "$settings" 2>&1)"
stop_game

# 4. --fullscreen: 1440 x 1080 between bars 240 wide, written at that size.
run_race --fullscreen
[ "$(window_size "$window")" = "1920x1080" ] || fail "fullscreen window is $(window_size "$window")"
import -window root "$E2E_TMP/fullscreen.png"
check_side_bars 240 "$E2E_TMP/fullscreen.png" 1920 1080
size="$(screenshot "$E2E_TMP/big.jpg")"
[ "$size" = "1440x1080" ] || fail "fullscreen screenshot is $size"
stop_game

# 5. The same picture: the big one scaled down agrees with the small one.
convert "$E2E_TMP/big.jpg" -filter box -resize 1024x768! "$E2E_TMP/big_down.png"
agree="$(picture_difference "$E2E_TMP/big_down.png" "$E2E_TMP/small.jpg")"
less_than "$agree" 0.06 || fail "the 1440 x 1080 picture scaled down differs from 1024 x 768 ($agree)"

# 6. Sharper: the cockpit and HUD (lower third) hold more fine detail drawn at 1440 x 1080 than
# the 1024 x 768 picture blown up to that size.
convert "$E2E_TMP/small.jpg" -filter triangle -resize 1440x1080! "$E2E_TMP/small_up.png"
native="$(fine_detail "$E2E_TMP/big.jpg" 1440x360+0+720)"
blown="$(fine_detail "$E2E_TMP/small_up.png" 1440x360+0+720)"
awk -v a="$native" -v b="$blown" 'BEGIN { exit !(a > 1.15 * b) }' ||
    fail "the big picture is not sharper than the small one blown up ($native vs $blown)"
echo "screens: ok (agree $agree, fine detail $native drawn vs $blown blown up)"
# E2E_KEEP=folder keeps the pictures for a look.
if [ -n "${E2E_KEEP:-}" ]; then
    mkdir -p "$E2E_KEEP" && cp "$E2E_TMP"/*.jpg "$E2E_TMP"/*.png "$E2E_KEEP"/
fi
