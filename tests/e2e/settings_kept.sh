#!/usr/bin/env bash
# Settings survive a quit and a new start of the real game under Xvfb: the volume and the view
# range are changed in the menu, the game quits through the menu, and the next start shows the
# volume bar as it was left and goes on from the saved values. The XDG folders point into the
# scratch folder (lib.sh).
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"
settings="$XDG_CONFIG_HOME/sabulor/settings.ini"
# Strips of the volume bar near its foot: the fill reaches x 600 + volume * 2.56, so at 55 the
# first strip is filled and the second one is not; at 75 both are.
filled=35x24+700+386
beyond=35x24+750+386

start_xvfb
start_wm

run_game() {
    rm -f "$E2E_TMP/files"
    start_game "$game" "$root"
    window="$(wait_window)"
    sleep 1
    press "$window" space
    sleep 1.5
}

# Quits through entry 4 from entry $1 and waits for the process to end with status 0.
quit_from() {
    local downs=$((4 - $1))
    for _ in $(seq "$downs"); do press "$window" Down; done
    press "$window" Return
    expect_clean_exit "quitting did not end the process with status 0"
}

setting() {  # the value of key $1 in the settings file
    sed -nE "s/^$1 = (.*)$/\1/p" "$settings"
}

# First run: no settings file yet; the volume bar at the default 75, then 55; range 50 -> 60.
run_game
[ ! -e "$settings" ] || fail "a settings file before any change"
press "$window" Down
capture "$window" "$E2E_TMP/volume75.png"
press "$window" Left Left
sleep 0.5
capture "$window" "$E2E_TMP/volume55.png"
press "$window" Down Right Right
quit_from 3
[ "$(setting masterVolume)" = "55" ] || fail "volume saved as '$(setting masterVolume)'"
[ "$(setting viewRange)" = "60" ] || fail "view range saved as '$(setting viewRange)'"
[ "$(setting version)" = "1" ] || fail "no version line: $(cat "$settings")"

# Second run: the volume bar shows 55 again, and the settings go on from the saved values.
run_game
press "$window" Down
sleep 0.5
capture "$window" "$E2E_TMP/volume_again.png"
fill_ratio() {  # brightness beyond the 55 mark over brightness inside it, in picture $1
    local a b
    a="$(convert "$1" -crop "$filled" +repage -colorspace gray -resize '1x1!' -format '%[fx:255*r]' info:)"
    b="$(convert "$1" -crop "$beyond" +repage -colorspace gray -resize '1x1!' -format '%[fx:255*r]' info:)"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / (a + 1) }'
}
at75="$(fill_ratio "$E2E_TMP/volume75.png")"
at55="$(fill_ratio "$E2E_TMP/volume55.png")"
again="$(fill_ratio "$E2E_TMP/volume_again.png")"
less_than 0.6 "$at75" && less_than "$at55" 0.6 || fail "the volume bar cannot be read ($at75, $at55)"
less_than "$again" 0.6 || fail "the volume bar after the restart is not at 55 ($again, 75: $at75)"
press "$window" Left Down Right
quit_from 3
[ "$(setting masterVolume)" = "45" ] || fail "volume after restart saved as '$(setting masterVolume)'"
[ "$(setting viewRange)" = "65" ] || fail "view range after restart saved as '$(setting viewRange)'"
! grep -q warning "$E2E_TMP/stderr" || fail "warnings: $(cat "$E2E_TMP/stderr")"
echo "settings kept: ok (volume bar fill ratios: 75 $at75, 55 $at55, after the restart $again)"
