#!/usr/bin/env bash
# Choosing each course from the menu: F2 opens the course screen (every course with its map),
# the arrows choose, Return loads it and returns to the menu, Return there starts the race; the
# start of each course is captured, and the last choice is remembered in the settings.
# --check-course gives one line for a good course and every problem of a broken one.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"
out="${E2E_SHOTS:-$E2E_TMP/shots}"
mkdir -p "$out"
settings="$XDG_CONFIG_HOME/sabulor/settings.ini"

line="$("$game" --data "$root" --check-course "$root/files/courses/canyon")" ||
    fail "the canyon does not pass the checker: $line"
[[ "$line" == "Red Canyon: 20 checkpoints, lap of "* ]] || fail "checker line: $line"
broken="$E2E_TMP/broken"
cp -r "$root/files/courses/desert" "$broken"
echo "colour = red" >>"$broken/course.ini"
status=0
report="$("$game" --data "$root" --check-course "$broken")" || status=$?
[ "$status" = 1 ] || fail "a broken course gives status $status"
grep -q 'course.ini: line 10: unknown key "colour"' <<<"$report" || fail "checker: $report"

start_xvfb 1280x1024
start_wm
start_game "$game" "$root"
window="$(wait_window)"
sleep 1
press "$window" space
sleep 3

# Loads the course the arrow keys reach from the one chosen now, starts the race and captures
# its start. $1: the picture's name, then the keys.
choose() {
    local name="$1"
    shift
    press "$window" F2
    sleep 1.5
    [ "$name" = canyon ] && capture "$window" "$out/course_screen.png"
    press "$window" "$@" Return
    sleep 1.5
    press "$window" Return
    sleep 4  # the fade-in is over
    capture "$window" "$out/$name.png"
    press "$window" Escape
    sleep 1
}

# The list: canyon, desert, dusk; the screen opens on the course being played.
choose canyon Up
choose dusk Down Down
choose desert Up
press "$window" Escape  # quits from the menu
expect_clean_exit "the game did not quit cleanly"
grep -q '^course = desert$' "$settings" || fail "the choice is not remembered: $(cat "$settings")"
if grep -q refused "$E2E_TMP/stderr"; then
    fail "a built-in course was refused: $(cat "$E2E_TMP/stderr")"
fi
for shot in course_screen canyon dusk desert; do
    [ -s "$out/$shot.png" ] || fail "no picture $shot.png"
done
# Each course's start looks different from the others.
for pair in "canyon dusk" "dusk desert" "canyon desert"; do
    set -- $pair
    difference="$(compare -metric AE -fuzz 10% "$out/$1.png" "$out/$2.png" null: 2>&1 || true)"
    [ "${difference%% *}" -gt 50000 ] 2>/dev/null || fail "$1 and $2 look alike ($difference pixels differ)"
done
echo "courses: every course chosen from the menu and its start captured"
