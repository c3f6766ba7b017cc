#!/usr/bin/env bash
# The real game under Xvfb: the menu over the orbit view, 40 screenshots 0.3 s apart as the
# camera circles the course. Faces that reach behind the camera must not be drawn as wedges or
# fans of stretched sky: the top of the picture (sky and clouds, above the menu) holds no hard
# edges. OpenGL shows none there; wedges give hundreds to thousands, a sliver at the edge one a
# row.
source "$(dirname "$0")/lib.sh"
game="$1"
root="$2"

# Hard edges in the top 100 rows of picture $1: horizontally neighbouring pixels whose colours
# differ by more than 48 in some channel (sky and clouds change softly from pixel to pixel).
# The last columns are left out: the menu's darkening leaves the rightmost one bright on both
# drawers.
hard_edges() {
    convert "$1" -crop 1020x100+0+0 +repage \( +clone -roll -1+0 \) -compose difference \
        -composite -crop 1019x100+0+0 +repage -separate -evaluate-sequence max \
        -threshold 18.9% -format '%[fx:int(mean*w*h+0.5)]' info:
}

start_xvfb
start_game "$game" "$root"
window="$(wait_window)"
sleep 1
press "$window" space
sleep 2
worst=0
for i in $(seq -w 1 40); do
    capture "$window" "$E2E_TMP/menu_$i.png"
    sleep 0.3
done
kill -0 "$GAME_PID" || fail "the game ended"
for i in $(seq -w 1 40); do
    shot="$E2E_TMP/menu_$i.png"
    [ "$(identify -format '%wx%h' "$shot")" = "1024x768" ] || fail "screenshot $i is not 1024 x 768"
    edges="$(hard_edges "$shot")"
    [ "$edges" -le 8 ] || fail "screenshot $i has a wedge: $edges hard edges in the sky"
    [ "$edges" -gt "$worst" ] && worst="$edges"
done
echo "menu orbit: ok (40 screenshots, at most $worst hard edges in the sky)"
if [ -n "${E2E_KEEP:-}" ]; then
    mkdir -p "$E2E_KEEP" && cp "$E2E_TMP"/menu_*.png "$E2E_KEEP"/
fi
