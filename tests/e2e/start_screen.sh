#!/usr/bin/env bash
# The real game under Xvfb: its 1024 x 768 window shows the start picture; resized to 1600 x 900
# and made fullscreen (F11) the window shows it again, fitted between black bars; Space leaves
# the start screen and the main loop keeps redrawing the window.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"

start_xvfb 1920x1080
start_wm
start_game "$game" "$root"
window="$(wait_window)"
[ "$(window_size "$window")" = "1024x768" ] || fail "window size $(window_size "$window")"

convert "$root/files/start.jpg" "$E2E_TMP/start.png"
sleep 1
capture "$window" "$E2E_TMP/shot0.png"
diff0="$(picture_difference "$E2E_TMP/shot0.png" "$E2E_TMP/start.png")"
less_than "$diff0" 0.08 || fail "the start picture is not on screen (difference $diff0)"

# The picture between bars $1 wide at the sides of capture $2 ($3 x $4) is the start picture,
# and the bars are black.
check_fitted() {
    local bar="$1" shot="$2" w="$3" h="$4"
    local left right difference
    left="$(mean_rgb "$shot" "$((bar - 2))x${h}+0+0")"
    right="$(mean_rgb "$shot" "$((bar - 2))x${h}+$((w - bar + 2))+0")"
    [ "$left" = "0 0 0" ] && [ "$right" = "0 0 0" ] || fail "bars not black ($left, $right) in $shot"
    convert "$shot" -crop "$((w - 2 * bar))x${h}+${bar}+0" +repage -resize '1024x768!' \
        "$E2E_TMP/fitted.png"
    difference="$(picture_difference "$E2E_TMP/fitted.png" "$E2E_TMP/start.png")"
    less_than "$difference" 0.08 || fail "the start picture does not fill $shot ($difference)"
    echo "$difference"
}

xdotool windowsize "$window" 1600 900
sleep 1.5
[ "$(window_size "$window")" = "1600x900" ] || fail "resized window is $(window_size "$window")"
capture "$window" "$E2E_TMP/resized.png"
diffResized="$(check_fitted 200 "$E2E_TMP/resized.png" 1600 900)"
press "$window" F11
sleep 1.5
[ "$(window_size "$window")" = "1920x1080" ] || fail "F11 gave a window of $(window_size "$window")"
capture "$window" "$E2E_TMP/fullscreen.png"
diffFullscreen="$(check_fitted 240 "$E2E_TMP/fullscreen.png" 1920 1080)"
press "$window" F11
sleep 1.5

press "$window" space
sleep 1.5
capture "$window" "$E2E_TMP/shot1.png"
sleep 1
capture "$window" "$E2E_TMP/shot2.png"
kill -0 "$GAME_PID" || fail "the game ended"
diff1="$(picture_difference "$E2E_TMP/shot1.png" "$E2E_TMP/start.png")"
diff12="$(picture_difference "$E2E_TMP/shot1.png" "$E2E_TMP/shot2.png")"
less_than 0.05 "$diff1" || fail "the start picture is still shown after Space ($diff1)"
less_than 0.001 "$diff12" || fail "the window is not redrawn ($diff12)"
echo "start screen: ok (start $diff0, resized $diffResized, fullscreen $diffFullscreen," \
    "after Space $diff1, frames differ $diff12)"
