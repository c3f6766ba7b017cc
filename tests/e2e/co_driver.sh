#!/usr/bin/env bash
# The co-driver heard in the real game: the mix goes to a file through OpenAL Soft's wave
# backend. Phase 1 drives off the start line with the co-driver switched off (C in the menu),
# phase 2, after Escape and a restart from the menu, with it switched on again: the start call
# must come as voice-band energy right after driving off, well above anything in phase 1 where
# the same driving made the same engine sound. The view shows the call's icon at the top centre.
# C is kept in the settings. A second run from a files/ folder without the notes plays with one
# warning and no co-driver.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"

start_xvfb
start_wm
start_game_recording_sound "$game" "$root"
window="$(wait_window)"
sleep 1

drive_off() {  # idle, a short burst of throttle, then roll with the engine back at idle
    sleep 1.5
    hold "$window" Up 1.2
    sleep 4
}

press "$window" space
sleep 2
press "$window" c Return
drive_off
capture "$window" "$E2E_TMP/silent.png"
press "$window" Escape
sleep 1.5
press "$window" c Return
drive_off
capture "$window" "$E2E_TMP/icons.png"
press "$window" c
press "$window" Escape
sleep 1
press "$window" Down Down Down Return
expect_clean_exit "quitting did not end the process with status 0"
settings="$XDG_CONFIG_HOME/sabulor/settings.ini"
grep -qx "coDriver = false" "$settings" || fail "the co-driver switched off is not kept: $(cat "$settings")"
grep -q "notes" "$E2E_TMP/stderr" && fail "warning with the notes there: $(cat "$E2E_TMP/stderr")"
[ -n "${E2E_KEEP:-}" ] && mkdir -p "$E2E_KEEP" && cp "$E2E_TMP/icons.png" "$E2E_TMP/silent.png" "$E2E_TMP/mix.wav" "$E2E_KEEP/"

read -r ratio onset length phases < <(python3 "$(dirname "$0")/voice_energy.py" "$E2E_TMP/mix.wav")
[ "$phases" -ge 2 ] || fail "the mix does not hold two driving phases ($phases)"
awk -v r="$ratio" 'BEGIN { exit !(r > 10) }' ||
    fail "no speech in the voice band with the co-driver on (ratio $ratio to the phase without it)"
# The start call ("start, one hundred", 1.2 s) comes once the car rolls towards the start line:
# not while it stands, and as one call of about its own length.
awk -v t="$onset" -v l="$length" 'BEGIN { exit !(t >= 1.4 && l >= 0.8 && l <= 2.0) }' ||
    fail "speech at $onset s into the phase for $length s: not the start call after driving off"

# The icon band at the top centre shows the start call's flag: its green, which neither sky nor
# banners have, is there with the co-driver on and not with it off.
flag_green() {  # $1 picture: share of the band's pixels in the flag's green
    convert "$1" -crop 300x68+362+8 +repage \
        -fx '(g > 0.6 && r < 0.45 && b < 0.5) ? 1 : 0' -format '%[fx:mean]' info:
}
icons="$(flag_green "$E2E_TMP/icons.png")"
silent="$(flag_green "$E2E_TMP/silent.png")"
awk -v a="$icons" -v b="$silent" 'BEGIN { exit !(a > 0.01 && b < 0.001) }' ||
    fail "no start flag at the top centre (green $icons with the co-driver, $silent without)"

# Without the notes: one warning line, and the game plays and quits as before.
mkdir -p "$E2E_TMP/bare/files"
for f in "$root"/files/*; do
    case "$(basename "$f")" in notes | notes.bmp | courses) ;; *) ln -s "$f" "$E2E_TMP/bare/files/" ;; esac
done
mkdir -p "$E2E_TMP/bare/files/courses/desert"
for f in "$root"/files/courses/desert/*; do
    [ "$(basename "$f")" = notes.txt ] || ln -s "$f" "$E2E_TMP/bare/files/courses/desert/"
done
(cd "$E2E_TMP/bare" && ALSOFT_DRIVERS=null exec "$game") >"$E2E_TMP/stdout2" 2>"$E2E_TMP/stderr2" &
GAME_PID=$!
window="$(wait_window)"
sleep 1
press "$window" space
sleep 1.5
press "$window" Return
hold "$window" Up 1.5
press "$window" Escape
sleep 1
press "$window" Down Down Down Return
expect_clean_exit "without notes the game did not quit cleanly"
lines="$(wc -l <"$E2E_TMP/stderr2")"
grep -q "notes.txt" "$E2E_TMP/stderr2" && [ "$lines" = "1" ] ||
    fail "without notes: not one warning naming notes.txt: $(cat "$E2E_TMP/stderr2")"
echo "co-driver: ok (voice band $ratio times phase 1, speech from $onset s for $length s, icon band $icons)"
