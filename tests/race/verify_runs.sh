#!/usr/bin/env bash
# sabulor --verify on the committed runs and record file: each is accepted with its lap time and
# end state; a changed command, another simulation version, another course, a file that is no
# run and one too large are refused with their reason. No display is needed.
set -uo pipefail
game="$1"
root="$2"
runs="$root/tests/race/runs"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Accepted: every run of the table, and the record file, with the table's time and state.
while read -r name ms state; do
    [ -z "$name" ] || [ "${name#\#}" != "$name" ] && continue
    for file in "$runs/$name.run" $( [ -f "$runs/$name.record" ] && echo "$runs/$name.record"); do
        out="$("$game" --data "$root" --verify "$file" 2>&1)"
        status=$?
        if [ "$status" != 0 ] || ! grep -q "($ms ms)" <<<"$out" || ! grep -q "state $state" <<<"$out"; then
            fail "$file: status $status, expected $ms ms and state $state:"$'\n'"$out"
        fi
    done
done <"$runs/states.txt"

# Refused, each with its reason: status 1 and the words.
refuse() {
    local file="$1" words="$2" out status
    out="$("$game" --data "$root" --verify "$file" 2>&1)"
    status=$?
    if [ "$status" != 1 ] || ! grep -q "$words" <<<"$out"; then
        fail "$file: status $status, expected 1 and \"$words\":"$'\n'"$out"
    fi
}
# One command of the record changed, mid-lap: the first of the 100th line of commands becomes
# "no pedal, wheel straight" for its ticks.
awk '/^ticks / { at = NR + 100 } NR == at { sub(/[a-l]/, "b") } { print }' \
    "$runs/desert.record" >"$tmp/changed.record"
cmp -s "$runs/desert.record" "$tmp/changed.record" && fail "the record's commands were not changed"
refuse "$tmp/changed.record" "refused"
sed 's/^simulation 1$/simulation 2/' "$runs/desert.run" >"$tmp/other_version.run"
refuse "$tmp/other_version.run" "simulation version 2"
sed 's/^course .*/course 0123456789abcdef/' "$runs/desert.run" >"$tmp/other_course.run"
refuse "$tmp/other_course.run" "a course this game does not have"
printf 'hello\n' >"$tmp/not_a_run.run"
refuse "$tmp/not_a_run.run" "not a run"
head -c $((9 * 1024 * 1024)) /dev/zero >"$tmp/large.run"
refuse "$tmp/large.run" "too large"
refuse "$tmp/missing.run" "no such file"

[ "$failures" = 0 ] && echo "verify: all cases as expected"
exit $((failures > 0))
