#!/usr/bin/env bash
# A player's way through the real game under Xvfb with a window manager: the start picture,
# Space, the menu over the dimmed orbit view, Down and Up, Return into the race, the cockpit,
# driving with Up (the view moves and the engine note rises), F12, Escape back to the menu, and
# quitting through entry 4: the fade ends the process with status 0. (The close box is
# e2e_quit_and_files's.)
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"

start_xvfb
start_wm
# The mix goes to a file, so the engine note can be measured.
start_game_recording_sound "$game" "$root"
window="$(wait_window)"
sleep 1

region_difference() {  # $1 $2 pictures, $3 geometry
    convert "$1" -crop "$3" +repage "$E2E_TMP/a.png"
    convert "$2" -crop "$3" +repage "$E2E_TMP/b.png"
    picture_difference "$E2E_TMP/a.png" "$E2E_TMP/b.png"
}

press "$window" space
sleep 2
capture "$window" "$E2E_TMP/menu1.png"
# The selected entry is drawn 1.2 times larger: entry 1's caption has about 1.44 times the
# bright pixels while it is selected.
entry1=500x90+90+155
press "$window" Down
await_change "$E2E_TMP/menu1.png" "$entry1" "$E2E_TMP/menu2.png" 0.02 5 >/dev/null
press "$window" Up
await_change "$E2E_TMP/menu2.png" "$entry1" "$E2E_TMP/menu3.png" 0.02 5 >/dev/null
selected="$(bright_pixels "$E2E_TMP/menu1.png" "$entry1")"
moved="$(bright_pixels "$E2E_TMP/menu2.png" "$entry1")"
back="$(bright_pixels "$E2E_TMP/menu3.png" "$entry1")"
awk -v a="$selected" -v b="$moved" 'BEGIN { exit !(a > 1.2 * b && b > 100) }' ||
    fail "entry 1 was not selected first, or Down did not move the selection ($selected, $moved)"
awk -v a="$back" -v b="$moved" 'BEGIN { exit !(a > 1.2 * b) }' ||
    fail "Up did not bring the selection back ($back, $moved)"

press "$window" Return
cockpit="$(await_change "$E2E_TMP/menu3.png" 1024x200+0+568 "$E2E_TMP/race1.png" 0.1 5)"
less_than 0.1 "$cockpit" || fail "no cockpit after Return ($cockpit)"

hold "$window" Up 5
capture "$window" "$E2E_TMP/race2.png"
ahead="$(region_difference "$E2E_TMP/race1.png" "$E2E_TMP/race2.png" 1024x300+0+100)"
less_than 0.03 "$ahead" || fail "the view did not move while driving ($ahead)"

press "$window" F12
sleep 1
shot="$(ls "$E2E_TMP"/scrnsht_*.jpg 2>/dev/null | head -1 || true)"
[ -n "$shot" ] || fail "F12 wrote no screenshot"
[[ "$(basename "$shot")" =~ ^scrnsht_[0-9]{14}\.jpg$ ]] || fail "screenshot name $(basename "$shot")"
[ "$(identify -format '%wx%h' "$shot")" = "1024x768" ] || fail "screenshot size"
capture "$window" "$E2E_TMP/race3.png"

press "$window" Escape
menu="$(await_change "$E2E_TMP/race3.png" 1024x200+0+568 "$E2E_TMP/menu4.png" 0.1 5)"
less_than 0.1 "$menu" || fail "Escape did not open the menu ($menu)"
# The screenshot shows the cockpit: it is much nearer the driving view than the menu view.
shown="$(region_difference "$shot" "$E2E_TMP/race3.png" 200x110+20+650)"
unlike="$(region_difference "$shot" "$E2E_TMP/menu4.png" 200x110+20+650)"
awk -v a="$shown" -v b="$unlike" 'BEGIN { exit !(a < 0.5 * b) }' ||
    fail "the screenshot does not show the cockpit ($shown vs $unlike)"

press "$window" Down Down Down Return
expect_clean_exit "quitting did not end the process with status 0"

read -r idle high < <(python3 "$(dirname "$0")/engine_pitch.py" "$E2E_TMP/mix.wav")
awk -v i="$idle" -v h="$high" 'BEGIN { exit !(i > 0 && h > 1.5 * i) }' ||
    fail "the engine note did not rise (idle $idle, high $high crossings per second)"
echo "play-through: ok (menu $moved/$back, cockpit $cockpit, ahead $ahead, screenshot $shown, engine $idle -> $high)"
