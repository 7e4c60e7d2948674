#!/usr/bin/env bash
# quillmar-theme end to end: list agrees with our own themes, pack(unpack(f)) loads the same,
# render reproduces the stretcher's worked example size and corrections, bad input gets exit
# status 2 with one line on stderr, files that are not themes exit 1, nothing is overwritten
# unasked, and a write that fails leaves no file cut short.
set -euo pipefail
tool=$1
themes=$2
work=$(mktemp -d)
small=""
cleanup() {
  if [ -n "$small" ]; then umount "$small" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# expect STATUS ARGS...: runs the tool, its output in $work/out and $work/err.
expect() {
  local want=$1 status=0
  shift
  "$tool" "$@" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq "$want" ] || fail "'$*' exited $status, not $want: $(cat "$work/err")"
}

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

# Files the program would not load: the reason on stderr, exit status 1, and unpack writes
# nothing.
head -c 400 "$themes/basic.tsn" > "$work/cut.tsn"
: > "$work/empty.tsn"
head -c 300 /dev/zero | tr '\0' 'x' > "$work/text.tsn"
for entry in cut.tsn:"Invalid picture" empty.tsn:"no image" text.tsn:"no image"; do
  file=${entry%%:*} reason=${entry#*:}
  expect 1 list "$work/$file"
  grep -q "$file: $reason" "$work/err" || fail "list $file said: $(cat "$work/err")"
  expect 1 unpack "$work/$file" "$work/from-$file"
  grep -q "$file: $reason" "$work/err" || fail "unpack $file said: $(cat "$work/err")"
  [ ! -e "$work/from-$file" ] || fail "unpack $file wrote $(ls "$work/from-$file")"
done

# A file that cannot be read: the system's reason, not "not found".
expect 1 list "$work/s"
grep -q "Is a directory" "$work/err" || fail "list of a folder said: $(cat "$work/err")"
expect 1 list "$work/absent.tsn"
grep -q "No such file or directory" "$work/err" || fail "list of nothing: $(cat "$work/err")"
cp "$themes/basic.tsn" "$work/locked.tsn"
chmod 000 "$work/locked.tsn"
chmod 755 "$work"
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  as_user=()
fi
status=0
"${as_user[@]}" "$tool" list "$work/locked.tsn" > /dev/null 2> "$work/err" || status=$?
if [ "$status" -lt 126 ]; then
  [ "$status" -eq 1 ] || fail "an unreadable file exited $status"
  grep -q "Permission denied" "$work/err" || fail "unreadable file: $(cat "$work/err")"
else
  echo "quillmar-theme: skipped the unreadable file check (cannot run as another user)"
fi

# unpack replaces nothing unasked, and never writes through a link.
expect 0 unpack "$themes/basic.tsn" "$work/u"
printf 'mine' > "$work/u/0001.bmp"
expect 2 unpack "$themes/basic.tsn" "$work/u"
grep -q "already holds 0001.bmp" "$work/err" || fail "refusal said: $(cat "$work/err")"
[ "$(cat "$work/u/0001.bmp")" = mine ] || fail "unpack overwrote a file without --force"
printf 'victim' > "$work/victim"
rm "$work/u/0002.bmp"
ln -s "$work/victim" "$work/u/0002.bmp"
expect 0 unpack "$themes/basic.tsn" "$work/u" --force
cmp -s "$work/u/0001.bmp" "$work/basic/0001.bmp" || fail "--force did not replace 0001.bmp"
[ "$(cat "$work/victim")" = victim ] || fail "unpack wrote through a link"
[ -f "$work/u/0002.bmp" ] && [ ! -L "$work/u/0002.bmp" ] || fail "the link was not replaced"

# pack --from takes only names of files in its folder.
mkdir -p "$work/p/sub"
cp "$work/s/0001.bmp" "$work/p/sub/a.bmp"
cp "$work/s/0001.bmp" "$work/p/a.bmp"
for name in sub/a.bmp ../p/a.bmp "$work/p/a.bmp" 'sub\a.bmp' 'C:a.bmp'; do
  printf 'a.bmp 3 3\n%s 3 3\n' "$name" > "$work/p/margins.txt"
  expect 2 pack "$work/p.tsn" --from "$work/p"
  grep -q "a name with a folder part" "$work/err" || fail "pack took '$name': $(cat "$work/err")"
  [ ! -e "$work/p.tsn" ] || fail "pack wrote a file for '$name'"
done

# Sizes beyond the pixel budget are refused before anything is allocated.
expect 2 render --theme "$themes/basic.tsn" --image 1 "$work/big.bmp" --size 300000 300000
grep -q "256 MB" "$work/err" || fail "the budget refusal said: $(cat "$work/err")"
[ ! -e "$work/big.bmp" ] || fail "a refused render wrote a file"

# A write that fails is seen, even a small one (it would sit in a buffer unchecked).
expect 2 render --theme "$themes/basic.tsn" --image 1 /dev/full --size 150 150
grep -q "No space left on device" "$work/err" || fail "render to /dev/full: $(cat "$work/err")"

# A full file system: every write fails whole, and what was there stays. Needs root.
mkdir -p "$work/small"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=8k tmpfs "$work/small" 2> /dev/null; then
  small=$work/small
  head -c 4096 /dev/urandom > "$small/old.tsn"
  cp "$small/old.tsn" "$work/old.copy"
  for out in "$small/old.tsn" "$small/new.tsn"; do
    expect 2 pack "$out" --from "$work/spectrum"
    grep -q "No space left on device" "$work/err" || fail "pack to a full disk: $(cat "$work/err")"
  done
  cmp -s "$small/old.tsn" "$work/old.copy" || fail "a failed pack changed the old file"
  [ ! -e "$small/new.tsn" ] || fail "a failed pack left new.tsn"
  expect 2 unpack "$themes/spectrum.tsn" "$small/u"
  grep -q "No space left on device" "$work/err" || fail "unpack to a full disk: $(cat "$work/err")"
  grep -q unpacked "$work/out" && fail "a failed unpack said: $(cat "$work/out")"
  [ -z "$(ls -A "$small/u")" ] || fail "a failed unpack left $(ls "$small/u")"
  [ "$(ls -A "$small")" = "$(printf 'old.tsn\nu')" ] || fail "left on the disk: $(ls -A "$small")"
else
  echo "quillmar-theme: skipped the full file system checks (mounting needs root)"
fi
echo "quillmar-theme: all checks passed"
