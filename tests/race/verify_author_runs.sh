#!/usr/bin/env bash
# The author runs of the built-in courses: each one verifies with `sabulor --verify` and
# `sabulor --check-course` names its time. Then --check-course on copies of a course: no author
# run or one of another course is a warning (status 0); a changed one is a problem (status 1).
# No display is needed.
set -uo pipefail
game="$1"
root="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

courses=0
for folder in "$root"/files/courses/*/; do
    course="$(basename "$folder")"
    [ -f "$folder/course.ini" ] || continue
    courses=$((courses + 1))
    out="$("$game" --data "$root" --verify "$folder/author.run" 2>&1)"
    status=$?
    if [ "$status" != 0 ] || ! grep -q "author.run: verified" <<<"$out" ||
        ! grep -q "^course $course " <<<"$out"; then
        fail "$course: --verify status $status:"$'\n'"$out"
    fi
    ms="$(sed -n 's/^lap .*(\([0-9]*\) ms)$/\1/p' <<<"$out")"
    echo "$course: author ${ms} ms"
    out="$("$game" --data "$root" --check-course "$folder" 2>&1)"
    status=$?
    if [ "$status" != 0 ] || ! grep -q "^author.run: a lap of " <<<"$out"; then
        fail "$course: --check-course status $status:"$'\n'"$out"
    fi
done
[ "$courses" -ge 3 ] || fail "only $courses built-in courses found"

# --check-course on a copy of the desert: expect status and words.
check() {
    local name="$1" status_wanted="$2" words="$3" out status
    out="$("$game" --data "$root" --check-course "$tmp/$name" 2>&1)"
    status=$?
    if [ "$status" != "$status_wanted" ] || ! grep -q "$words" <<<"$out"; then
        fail "$name: status $status, expected $status_wanted and \"$words\":"$'\n'"$out"
    fi
}
copy() {
    cp -r "$root/files/courses/desert" "$tmp/$1"
}
copy good
check good 0 "^author.run: a lap of "
copy missing
rm "$tmp/missing/author.run"
check missing 0 "^warning: author.run: missing"
copy other
cp "$root/files/courses/canyon/author.run" "$tmp/other/author.run"
check other 0 "^warning: author.run: driven before the course's placement map or heightmap changed"
copy time
sed -i 's/^lap \([0-9]*\) \([0-9]*\) \([0-9]*\)$/lap \1 \2 1\3/' "$tmp/time/author.run"
check time 1 "author.run: its commands do not drive the"
copy command
# The first command of the 40th line of commands (mid-lap) becomes "no pedal, wheel straight".
awk '/^ticks / { at = NR + 40 } NR == at { sub(/\([0-9]+,[0-9]+,-?[0-9]+\)|[a-l]/, "b") } { print }' \
    "$root/files/courses/desert/author.run" >"$tmp/command/author.run"
cmp -s "$tmp/command/author.run" "$root/files/courses/desert/author.run" &&
    fail "the author run's commands were not changed"
check command 1 "author.run: "
copy text
printf 'hello\n' >"$tmp/text/author.run"
check text 1 "author.run: not a Sabulor run"

[ "$failures" = 0 ] && echo "author runs: all cases as expected"
exit $((failures > 0))
