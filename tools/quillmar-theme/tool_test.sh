#!/usr/bin/env bash
# quillmar-theme end to end: list agrees with our own themes, pack(unpack(f)) loads the same,
# render reproduces the stretcher's worked example size and corrections, and bad input gets
# exit status 2 with one line on stderr.
set -euo pipefail
tool=$1
themes=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Our themes: 5, 40 and 8 styles, every image decodes.
for entry in basic:15 spectrum:120 pebbles:24; do
  name=${entry%%:*} count=${entry##*:}
  "$tool" list "$themes/$name.tsn" > "$work/$name.list" || fail "list $name"
  [ "$(wc -l < "$work/$name.list")" -eq "$count" ] || fail "$name has not $count images"
  grep -q error "$work/$name.list" && fail "$name has an undecodable image"
  "$tool" unpack "$themes/$name.tsn" "$work/$name" > /dev/null || fail "unpack $name"
  "$tool" pack "$work/$name.tsn" --from "$work/$name" || fail "pack $name"
  "$tool" list "$work/$name.tsn" | cmp -s - "$work/$name.list" || fail "round trip of $name"
  cmp -s <(tail -c +13 "$work/$name.tsn") <(tail -c +13 "$themes/$name.tsn") ||
    fail "records of $name changed in the round trip"
done

# render: a 30 x 20 image to 2655 x 375 twips is 177 x 25 pixels; margins stay 60.
"$tool" unpack "$themes/spectrum.tsn" "$work/s" > /dev/null
"$tool" render --theme "$themes/spectrum.tsn" --image 1 "$work/r.bmp" --size 2655 375 \
  --margins 60 60 --smooth > "$work/r.txt"
[ "$(cat "$work/r.txt")" = "margins 60 60 size 2655 375" ] || fail "render said $(cat "$work/r.txt")"
[ "$(od -An -tu4 -j18 -N8 "$work/r.bmp" | tr -s ' ')" = " 177 25" ] || fail "render size"
"$tool" render "$work/s/0001.bmp" "$work/r2.bmp" --size 0 500 --margins 0 45 > "$work/r2.txt"
[ "$(cat "$work/r2.txt")" = "margins 60 60 size 1000 300" ] || fail "corrections: $(cat "$work/r2.txt")"

# Bad input: status 2 and one line on stderr.
for args in "render $work/missing.bmp $work/o.bmp --size 10 10 --margins 1 1" \
            "render $work/s/0001.bmp $work/o.bmp --size ten 10 --margins 1 1" \
            "render $work/s/0001.bmp --size 10 10" \
            "pack $work/o.tsn --margins 0 3 $work/s/0001.bmp" \
            "pack $work/o.tsn --margins 3 256 $work/s/0001.bmp"; do
  set +e
  # shellcheck disable=SC2086
  "$tool" $args > /dev/null 2> "$work/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || fail "'$args' exited $status"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "'$args' said: $(cat "$work/err")"
done

# A "BM" pair inside the pixels: refused, or nudged with a count.
cp "$work/s/0001.bmp" "$work/bm.bmp"
printf 'BM' | dd of="$work/bm.bmp" bs=1 seek=100 conv=notrunc 2> /dev/null
set +e
"$tool" pack "$work/o.tsn" --margins 3 3 "$work/bm.bmp" 2> "$work/err"
[ $? -eq 2 ] || fail "a BM pair was packed"
set -e
[ "$("$tool" pack "$work/o.tsn" --nudge --margins 3 3 "$work/bm.bmp")" = "nudged 1 pixel byte" ] ||
  fail "nudge"
"$tool" list "$work/o.tsn" | grep -q "^1 3 3 36x20$" || fail "nudged file"

# A damaged file: the load error, exit status 1.
head -c 400 "$themes/basic.tsn" > "$work/cut.tsn"
set +e
"$tool" list "$work/cut.tsn" > "$work/cut.list"
[ $? -eq 1 ] || fail "damaged file listed without error"
set -e
grep -q "^error: Invalid picture$" "$work/cut.list" || fail "damaged file: $(cat "$work/cut.list")"
echo "quillmar-theme: all checks passed"
