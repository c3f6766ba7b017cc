#!/usr/bin/env bash
# Instant retry in the real game under Xvfb: driven away from the start line, Backspace puts the
# car back where the race began, at once: the view and the lap clock match the ones before the
# first metre (no menu, no fade in between), and how long that took to show is measured. Held
# down while the throttle is held, it does not retry again: the car drives off. Pressed again, it
# retries again. With SABULOR_SHOTS set to a folder, the captures are copied there.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"
view=1024x110+0+360  # the ground ahead, under the sky's drifting clouds
clock=250x34+760+4   # the lap clock's line of the record panel, top right

shot() {
    capture "$window" "$E2E_TMP/$1.png"
    if [ -n "${SABULOR_SHOTS:-}" ]; then
        cp "$E2E_TMP/$1.png" "$SABULOR_SHOTS/"
    fi
}

# Difference of region $3 (the view ahead unless given) between two captures, 0..1.
view_difference() {
    convert "$E2E_TMP/$1.png" -crop "${3:-$view}" +repage "$E2E_TMP/a.png"
    convert "$E2E_TMP/$2.png" -crop "${3:-$view}" +repage "$E2E_TMP/b.png"
    picture_difference "$E2E_TMP/a.png" "$E2E_TMP/b.png"
}

now_ms() {
    date +%s%3N
}

start_xvfb
start_wm
start_game "$game" "$root"
window="$(wait_window)"
sleep 1
press "$window" space
sleep 2
press "$window" Return
sleep 3
shot standing

# Away from the line, then coasting.
hold "$window" Up 4
shot driven
driven="$(view_difference standing driven)"
less_than 0.12 "$driven" || fail "Up did not drive away from the start ($driven)"
ran="$(view_difference standing driven "$clock")"
less_than 0.05 "$ran" || fail "the lap clock did not run while driving ($ran)"

# Backspace down: captures until the view is the start's again (or 5 s); the first capture,
# which ends a few frames after the key went down, should already show it.
xdotool keydown BackSpace
t0="$(now_ms)"
back=1
captures=0
for _ in $(seq 50); do
    captures=$((captures + 1))
    shot retried
    shown_ms=$(($(now_ms) - t0))  # the key's press to the end of the capture that shows it
    back="$(view_difference standing retried)"
    less_than "$back" 0.06 && break
    sleep 0.1
done
less_than "$back" 0.06 || fail "Backspace did not bring the car back to the start ($back)"
# No menu came up over it: the picture as a whole is the standing one.
whole="$(picture_difference "$E2E_TMP/standing.png" "$E2E_TMP/retried.png")"
less_than "$whole" 0.08 || fail "the retried picture is not the start's ($whole)"
# The lap clock reads as it did on the line before the first metre: zero.
zero="$(view_difference standing retried "$clock")"
less_than "$zero" 0.01 || fail "the lap clock is not back at zero ($zero, driving $ran)"

# Still held, with the throttle: it does not retry again, the car drives off.
hold "$window" Up 3
shot held
held="$(view_difference standing held)"
less_than 0.12 "$held" || fail "Backspace held kept the car on the start line ($held)"
xdotool keyup BackSpace
sleep 0.3

# Pressed again: back again.
press "$window" BackSpace
sleep 0.5
shot again
again="$(view_difference standing again)"
less_than "$again" 0.06 || fail "a second Backspace did not retry ($again)"
kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended"
echo "retry: ok (driven $driven, back $back after ${shown_ms} ms and $captures captures," \
    "whole $whole, clock $ran -> $zero, held $held, again $again)"
