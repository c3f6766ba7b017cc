#!/usr/bin/env bash
# The cameras and the replay screen in the real game under Xvfb: a settings file asking for the
# chase camera starts the race behind the car (the car in the middle of the view, no dashboard),
# V cycles to the bumper and back to the cockpit (the dashboard again), each choice saved; F4 in
# the menu opens the replay screen, which says there is no lap yet, Escape goes back to the menu
# and a second Escape quits cleanly.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"
settings="$XDG_CONFIG_HOME/sabulor/settings.ini"
dashboard=300x150+362+610
middle=220x160+402+330

start_xvfb
start_wm
mkdir -p "$(dirname "$settings")"
printf 'version = 1\ncamera = chase\n' >"$settings"

brightness() {  # mean brightness 0..1 of region $2 of picture $1
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean]' info:
}
setting() {
    sed -nE "s/^$1 = (.*)$/\1/p" "$settings"
}
await_setting() {  # waits up to 5 s for key $1 to read $2
    for _ in $(seq 50); do
        [ "$(setting "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    fail "$1 saved as '$(setting "$1")', not '$2'"
}

start_game "$game" "$root"
window="$(wait_window)"
sleep 1
press "$window" space
sleep 2
press "$window" Return
sleep 5  # the fade-in is over
capture "$window" "$E2E_TMP/chase.png"
press "$window" v
await_setting camera bumper
press "$window" v
await_setting camera cockpit
sleep 0.5
capture "$window" "$E2E_TMP/cockpit.png"
chaseDash="$(brightness "$E2E_TMP/chase.png" "$dashboard")"
cockpitDash="$(brightness "$E2E_TMP/cockpit.png" "$dashboard")"
chaseMiddle="$(brightness "$E2E_TMP/chase.png" "$middle")"
cockpitMiddle="$(brightness "$E2E_TMP/cockpit.png" "$middle")"
echo "dashboard region: chase $chaseDash, cockpit $cockpitDash; middle: chase $chaseMiddle, cockpit $cockpitMiddle"
# Behind the car the sand shows where the dashboard was; the dark car stands in the middle.
less_than "$(awk -v c="$cockpitDash" 'BEGIN { print c + 0.2 }')" "$chaseDash" ||
    fail "the chase view shows the dashboard ($chaseDash against $cockpitDash)"
less_than "$chaseMiddle" "$(awk -v c="$cockpitMiddle" 'BEGIN { print c - 0.1 }')" ||
    fail "no car in the middle of the chase view ($chaseMiddle against $cockpitMiddle)"

press "$window" Escape
sleep 1
capture "$window" "$E2E_TMP/menu.png"
press "$window" F4
sleep 1
capture "$window" "$E2E_TMP/replay_screen.png"
difference="$(picture_difference "$E2E_TMP/menu.png" "$E2E_TMP/replay_screen.png")"
less_than 0.02 "$difference" || fail "F4 did not open the replay screen (difference $difference)"
press "$window" Escape
sleep 1
capture "$window" "$E2E_TMP/menu_again.png"
# The menu again (the orbit has moved on a little behind it).
back="$(picture_difference "$E2E_TMP/menu.png" "$E2E_TMP/menu_again.png")"
less_than "$back" "$difference" || fail "Escape did not return to the menu ($back)"
press "$window" Escape
expect_clean_exit "quitting from the menu after the replay screen"
[ -z "$(grep -v '^$' "$E2E_TMP/stderr" || true)" ] || fail "the game warned: $(cat "$E2E_TMP/stderr")"
echo "car views: ok"
