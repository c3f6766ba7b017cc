#!/usr/bin/env bash
# The options, controls and help screens of the real game under Xvfb: F3 opens the options over
# the menu, the call timing and the captions change with Right and are saved at once, the
# controls screen binds W to the throttle (saved as a bind line), F1 shows the help card, and
# in the race W drives while Up, the throttle's old key, no longer does. With SABULOR_SHOTS set
# to a folder, the screens' captures are copied there. A bind line of an action the game does
# not know gets one warning and is kept in the file.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"
settings="$XDG_CONFIG_HOME/sabulor/settings.ini"
view=1024x110+0+360  # the ground ahead, under the sky's drifting clouds

# Captures the window into $E2E_TMP/$1.png (and SABULOR_SHOTS).
shot() {
    capture "$window" "$E2E_TMP/$1.png"
    if [ -n "${SABULOR_SHOTS:-}" ]; then
        cp "$E2E_TMP/$1.png" "$SABULOR_SHOTS/"
    fi
}

# Pixels of the sheet's cyan text in region $2 of picture $1 (the options' values, the help
# card's actions); the sky and the sand have none of it.
cyan_pixels() {
    convert "$1" -crop "$2" +repage -fx 'r < 0.6 && g > 0.75 && b > 0.85 ? 1 : 0' \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

start_xvfb
start_wm

setting() {  # the value of key $1 in the settings file, once it has been written
    for _ in $(seq 20); do
        grep -q "^$1 = " "$settings" 2>/dev/null && break
        sleep 0.25
    done
    sed -nE "s/^$1 = (.*)$/\1/p" "$settings" 2>/dev/null
}

mkdir -p "$(dirname "$settings")"
printf 'version = 1\nbind.jump = J\n' >"$settings"
start_game "$game" "$root"
window="$(wait_window)"
sleep 1
press "$window" space
sleep 3
shot menu

# F3: the options screen replaces the menu's entries (a busy machine may still be fading the
# menu in, which takes no keys: F3 again then).
values=0
for _ in 1 2 3; do
    press "$window" F3
    sleep 0.5
    shot options
    values="$(cyan_pixels "$E2E_TMP/options.png" 400x340+510+160)"
    [ "$values" -gt 300 ] && break
done
[ "$values" -gt 300 ] || fail "F3 did not open the options ($values cyan pixels of values)"

# Row 4, call timing: Right makes it late; row 5, captions: on. Each is saved at once.
press "$window" Down Down Down Right
[ "$(setting callTiming)" = "late" ] || fail "call timing saved as '$(setting callTiming)'"
press "$window" Down Right
[ "$(setting captions)" = "true" ] || fail "captions saved as '$(setting captions)'"
shot options_changed

# The last row, Controls, four below captions (HUD, camera, ghost, Controls): Return opens it;
# Return on the throttle's key waits, W binds it.
press "$window" Down Down Down Down Return
sleep 0.5
shot controls
press "$window" Return w
[ "$(setting bind.throttle)" = "W, Pad RT, Pad Up" ] ||
    fail "the throttle saved as '$(setting bind.throttle)'"
shot controls_bound

# Escape twice: back to the menu; F1 shows the help card, Escape leaves it.
press "$window" Escape Escape F1
sleep 0.5
shot help
labels="$(cyan_pixels "$E2E_TMP/help.png" 200x520+50+90)"
[ "$labels" -gt 500 ] || fail "F1 did not show the help card ($labels cyan pixels of labels)"
press "$window" Escape
sleep 0.5
shot menu_again
labels="$(cyan_pixels "$E2E_TMP/menu_again.png" 200x520+50+90)"
[ "$labels" -lt 50 ] || fail "Escape did not leave the help card ($labels cyan pixels)"

# The race: Up no longer drives, W does.
press "$window" Return
sleep 3
shot standing
hold "$window" Up 2
shot after_up
hold "$window" w 3
shot after_w
convert "$E2E_TMP/standing.png" -crop "$view" +repage "$E2E_TMP/a.png"
convert "$E2E_TMP/after_up.png" -crop "$view" +repage "$E2E_TMP/b.png"
convert "$E2E_TMP/after_w.png" -crop "$view" +repage "$E2E_TMP/c.png"
still="$(picture_difference "$E2E_TMP/a.png" "$E2E_TMP/b.png")"
moved="$(picture_difference "$E2E_TMP/b.png" "$E2E_TMP/c.png")"
# Standing, only the palms sway; driving, the whole ground moves.
less_than "$still" 0.06 || fail "Up still drives (view changed by $still)"
less_than 0.12 "$moved" || fail "W does not drive (view changed by $moved, standing $still)"

[ "$(setting bind.jump)" = "J" ] || fail "the unknown action's line was not kept: $(cat "$settings")"
warnings="$(grep -ci "warning" "$E2E_TMP/stderr" || true)"
[ "$warnings" = "1" ] && grep -q "bind.jump" "$E2E_TMP/stderr" ||
    fail "not one warning for bind.jump: $(cat "$E2E_TMP/stderr")"
echo "options: ok (standing $still, W $moved)"
