#!/usr/bin/env bash
# Course folders a hostile course maker could hand a player, each made here from a copy of the
# desert with one file replaced by a few bytes: pictures whose headers claim 40000 x 40000
# pixels in every format the picture library knows, a start line with a checkpoint beside it, a
# placement map full of objects, a flood of pace notes, a flood of unknown colours. The checker
# refuses each in a few clear lines (the first problem names the file and says why), within a
# 100 MB data limit (a decode of the claimed size would need gigabytes) and ctest's timeout.
# Then relative paths: as the player wrote them, under a data folder elsewhere.
# $1: game binary, $2: repository root. Needs no display.
set -euo pipefail
game="$1"
root="$2"
tmp="$(mktemp -d /tmp/sabulor-hostile.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CONFIG_HOME="$tmp/xdg/config"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A copy of the desert course named $1; prints its folder.
course() {
    mkdir -p "$tmp/courses"
    cp -r "$root/files/courses/desert" "$tmp/courses/$1"
    echo "$tmp/courses/$1"
}

# Sets key = value in the course.ini of folder $1.
set_key() {
    sed -i "s/^$2 = .*/$2 = $3/" "$1/course.ini"
}

# Runs the checker on folder $1 within a 100 MB data limit; expects it to refuse with a line
# holding $2, and at most 25 lines in all.
expect_refused() {
    local dir="$1" want="$2" out status=0
    out="$( (ulimit -d 102400 && exec "$game" --data "$root" --check-course "$dir") 2>&1)" ||
        status=$?
    [ "$status" = 1 ] || fail "$(basename "$dir"): status $status: $out"
    grep -qF -- "$want" <<<"$out" || fail "$(basename "$dir"): no line with \"$want\": $out"
    [ "$(wc -l <<<"$out")" -le 25 ] || fail "$(basename "$dir"): $(wc -l <<<"$out") lines: $out"
}

# The hostile files, each a few dozen bytes or a small picture.
python3 - "$tmp" <<'EOF'
import struct, sys, zlib
out = sys.argv[1]
W = H = 40000
def write(name, data):
    open(f"{out}/{name}", "wb").write(data)
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
write("pnm", b"P6\n%d %d\n255\n" % (W, H))
write("gif", b"GIF89a" + struct.pack("<HH", W, H) + b"\x00\x00\x00,\x00\x00\x00\x00" +
      struct.pack("<HH", W, H) + b"\x00\x02\x02\x44\x01\x00;")
write("qoi", b"qoif" + struct.pack(">II", W, H) + b"\x04\x00" + b"\x00" * 7 + b"\x01")
write("xcf", b"gimp xcf file\x00" + struct.pack(">III", W, H, 0) + b"\x00" * 16)
write("pcx", bytes([10, 5, 1, 8]) + struct.pack("<HHHH", 0, 0, W - 1, H - 1) + b"\x00" * 116)
write("webp", b"RIFF" + struct.pack("<I", 30) + b"WEBPVP8X" + struct.pack("<I", 10) +
      b"\x00" * 4 + (W - 1).to_bytes(3, "little") + (H - 1).to_bytes(3, "little"))
write("tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, W, H, 32, 8))
write("tiff", b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 2) +
      struct.pack("<HHII", 256, 4, 1, W) + struct.pack("<HHII", 257, 4, 1, H) + b"\x00" * 4)
write("bmp_core", b"BM" + struct.pack("<IHHI", 26, 0, 0, 26) + struct.pack("<IHHHH", 12, W, H, 1, 24))
write("bmp_rle", b"BM" + struct.pack("<IHHI", 64, 0, 0, 54) +
      struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 1, 10, 0, 0, 0, 0) + b"\x00\x01" * 5)
write("png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
      png_chunk(b"IEND", b""))
write("jpeg", b"\xff\xd8\xff\xc0\x00\x11\x08" + struct.pack(">HH", H, W) +
      b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9")
write("jpeg_stray", b"\xff\xd8\x00\x00\xff\xc0\x00\x11\x08" + struct.pack(">HH", H, W) +
      b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9")

# Placement maps: 256 x 256, 24 bits, rows from the bottom.
def bmp(pixels):
    rows = b"".join(bytes(c for p in row for c in p) for row in reversed(pixels))
    return (b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, 256, 256, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
BLACK, WHITE, CYAN, RED = (0, 0, 0), (255, 255, 255), (255, 255, 0), (0, 0, 255)  # B, G, R
near = [[BLACK] * 256 for _ in range(256)]
near[128][128] = WHITE
near[128][140] = CYAN  # 12 pixels east, about 1400 units from the start line
write("near.bmp", bmp(near))
crowded = [[RED] * 256 for _ in range(256)]
crowded[128][60] = WHITE
for r, c in ((40, 128), (128, 200), (220, 128)):
    crowded[r][c] = CYAN
write("crowded.bmp", bmp(crowded))
grey = [[(128, 128, 128)] * 256 for _ in range(256)]
write("grey.bmp", bmp(grey))

# Pace notes: 80000 words and 24000 notes.
lines = ["length 100000"] + ["word w%d 300" % i for i in range(80000)]
lines += ["route %d %d 25600" % (s, s // 10 + 1000) for s in range(0, 30000, 1000)]
lines += ["note %d %d w1 w2" % (i * 8, i * 8 + 4) for i in range(24000)]
write("notes.txt", ("\n".join(lines) + "\n").encode())
EOF

# Pictures in every format the picture library knows, as the course's ground.
for kind in pnm gif qoi xcf pcx webp; do
    dir="$(course "picture_$kind")"
    cp "$tmp/$kind" "$dir/trrndesert.jpg"
    expect_refused "$dir" "trrndesert.jpg: cannot be read as a picture (not a BMP, PNG, JPEG"
done
for kind in tga tiff bmp_core bmp_rle png jpeg; do
    dir="$(course "picture_$kind")"
    cp "$tmp/$kind" "$dir/ground.$kind"
    set_key "$dir" terrain "ground.$kind"
    expect_refused "$dir" "ground.$kind: cannot be read as a picture (picture size 40000 x 40000 refused"
done
dir="$(course picture_jpeg_stray)"
cp "$tmp/jpeg_stray" "$dir/trrndesert.jpg"
expect_refused "$dir" "trrndesert.jpg: cannot be read as a picture (a jpeg picture whose size cannot be read"
# The same claims as the placement map and the heightmap.
dir="$(course placement_claim)"
cp "$tmp/png" "$dir/trees.bmp"
cp "$tmp/bmp_core" "$dir/trrndesert.bmp"
expect_refused "$dir" "trees.bmp: cannot be read as a picture (picture size 40000 x 40000"
expect_refused "$dir" "trrndesert.bmp: cannot be read as a picture (picture size 40000 x 40000"

# Impossible laps and floods.
dir="$(course near)"
cp "$tmp/near.bmp" "$dir/trees.bmp"
expect_refused "$dir" "trees.bmp: the checkpoints allow a lap of 0 units, 0.0 s at top speed"
dir="$(course crowded)"
cp "$tmp/crowded.bmp" "$dir/trees.bmp"
expect_refused "$dir" "trees.bmp: 65532 objects (palms, gate posts, houses, banners); at most 1000"
dir="$(course grey)"
cp "$tmp/grey.bmp" "$dir/trees.bmp"
expect_refused "$dir" "trees.bmp: and 65524 more pixels of no known colour"
dir="$(course notes)"
cp "$tmp/notes.txt" "$dir/notes.txt"
expect_refused "$dir" "notes.txt: 80000 words; at most 64"
expect_refused "$dir" "notes.txt: 24000 notes; at most 1000"
expect_refused "$dir" "notes.txt: and 11482 more problems"

# Relative paths are taken from the working folder, also under a data folder elsewhere.
mkdir -p "$tmp/work/files/courses"
cp -r "$root/files/courses/canyon" "$tmp/work/files/courses/mine"
for path in files/courses/mine ./files/courses/mine files/courses/mine/; do
    line="$(cd "$tmp/work" && "$game" --data "$root" --check-course "$path")" ||
        fail "relative path $path: $line"
    [[ "$line" == "Red Canyon: 20 checkpoints, lap of "* ]] || fail "relative path $path: $line"
done
echo "hostile courses: each refused in a few lines within 100 MB; relative paths as written"
