#!/usr/bin/env bash
# The real game under Xvfb: its 1024 x 768 window shows the start picture, Space leaves the
# start screen and the main loop keeps redrawing the window.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"

start_xvfb
start_game "$game" "$root"
window="$(wait_window)"
[ "$(window_size "$window")" = "1024x768" ] || fail "window size $(window_size "$window")"

convert "$root/files/start.jpg" "$E2E_TMP/start.png"
sleep 1
capture "$window" "$E2E_TMP/shot0.png"
diff0="$(picture_difference "$E2E_TMP/shot0.png" "$E2E_TMP/start.png")"
less_than "$diff0" 0.08 || fail "the start picture is not on screen (difference $diff0)"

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
echo "start screen: ok (start $diff0, after Space $diff1, frames differ $diff12)"
