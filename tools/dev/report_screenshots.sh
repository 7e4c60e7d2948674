#!/usr/bin/env bash
# Makes the pictures of the report pages, docs/images/report-*.png, from the real tool and a real
# browser, never by hand: the Linux quillmar-cli on the fake offline Windows the offline tests
# use (tests/offline/offline_fixture: three people, values planted in their hives and the
# machine's), a fix's page (--report) in English and Spanish, and the merge (quillmar-cli report)
# of several such runs' JSON documents in both languages, each page shown by headless Chromium.
# With --print it also writes each page as the browser prints it (PDF, then one PNG per sheet)
# into build/report-print/, to look at and not to commit. Commit the pictures it writes.
#   tools/dev/report_screenshots.sh [--print]
. "$(dirname "$0")/common.sh"
qm_setup chromium fonts-dejavu-core

print=no
[ "${1:-}" = --print ] && print=yes
tree="$QM_ROOT/build"
[ -f "$tree/CMakeCache.txt" ] || cmake -S "$QM_ROOT" -B "$tree" >/dev/null
cmake --build "$tree" -j "$QM_JOBS" --target quillmar-cli qm_offline_fixture \
  >"$tree/report-screenshots-build.log" 2>&1 ||
  { tail -30 "$tree/report-screenshots-build.log" >&2; exit 1; }
cli="$tree/cli/quillmar-cli"
fixture="$tree/tests/qm_offline_fixture"
# A fixed folder, not mktemp's: its paths show in the pictures (the backup, the Group Policy
# files), and the same on every machine.
work=${TMPDIR:-/tmp}/quillmar-report-pictures
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
OUT="$QM_ROOT/docs/images"
mkdir -p "$OUT"

# windows NAME: a fresh fake offline Windows in $work/NAME.
windows() { mkdir -p "$work/$1" && "$fixture" "$work/$1" >/dev/null; }
# tool NAME ARGS...: quillmar-cli on that Windows; its exit code says what it found, not whether
# the picture can be made, so only a missing output file stops the script.
tool() {
  local name=$1
  shift
  "$cli" "$@" --offline "$work/$name" >"$work/$name.out" 2>"$work/$name.err" || true
}

# One run's page: a deep fix of every person.
for lang in en es; do
  windows "run-$lang"
  tool "run-$lang" fix --deep --user all --settle 0 --backup "$work/run-$lang.reg" --lang "$lang" \
    --report "$work/report-run-$lang.html"
done

# Many PCs: each JSON document named as a technician's collection would name it (an offline run
# does not know its Windows' name, so the merge names the PC by its file).
windows reception && tool reception status --user all --json && cp "$work/reception.out" "$work/RECEPTION-01.json"
windows office && tool office fix taskmgr regedit --user all --settle 0 --no-backup --json &&
  cp "$work/office.out" "$work/OFFICE-02.json"
windows lab && tool lab fix --deep --user all --settle 0 --no-backup --json &&
  cp "$work/lab.out" "$work/LAB-03.json"
# And one that is not a document of ours, as a collection sometimes holds.
printf '{"tool": "quillmar-cli", "command": "status", "exit' >"$work/LAB-04.json"
for lang in en es; do
  "$cli" report "$work/RECEPTION-01.json" "$work/OFFICE-02.json" "$work/LAB-03.json" \
    "$work/LAB-04.json" --lang "$lang" \
    >"$work/report-merge-$lang.html" 2>"$work/merge-$lang.err" || true
done

# shot NAME WIDTH HEIGHT: the page NAME.html in a window of that size, as docs/images/NAME.png.
shot() {
  [ -s "$work/$1.html" ] || { qm_say "$1.html was not written"; exit 1; }
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="$2,$3" --screenshot="$work/$1.png" "file://$work/$1.html" \
    >"$work/chromium.log" 2>&1 || { cat "$work/chromium.log" >&2; exit 1; }
  convert "$work/$1.png" -strip "$OUT/$1.png"
  qm_say "docs/images/$1.png"
  if [ "$print" = yes ]; then
    mkdir -p "$tree/report-print"
    chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
      --print-to-pdf="$tree/report-print/$1.pdf" "file://$work/$1.html" >/dev/null 2>&1
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r70 \
      -o "$tree/report-print/$1-sheet-%d.png" "$tree/report-print/$1.pdf"
  fi
}
shot report-run-en 1000 1400
shot report-run-es 1000 1400
shot report-merge-en 1400 1200
shot report-merge-es 1400 1200
