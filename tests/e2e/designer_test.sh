#!/usr/bin/env bash
# End-to-end: QuillmarDesigner.exe under Wine + Xvfb restyles the main window's button with the
# chooser page, saves the form data and, reopened, shows which file and style the button has.
#   QM_BUILD   the cross build tree (holds QuillmarDesigner.exe)
#   QM_SOURCE  the source tree
#   DISPLAY    an X display (Xvfb) with no window manager
set -uo pipefail
EXE="$QM_BUILD/QuillmarDesigner.exe"
WORK="$QM_BUILD/e2e/designer"
. "$QM_SOURCE/tests/wine_lib.sh"
E2E_WAIT=${E2E_WAIT:-120}

[ -n "${DISPLAY:-}" ] || die "no X display: run under Xvfb with DISPLAY set"
[ -f "$EXE" ] || die "$EXE is not built"
for tool in xdotool import python3; do command -v "$tool" >/dev/null || die "$tool is missing"; done
use_wine "$EXE" "$WORK/prefix"
rm -rf "$WORK"
mkdir -p "$WORK/themes"
boot_wine

# The designer beside a themes folder, so the page starts there.
cp "$EXE" "$WORK/"
# Our test themes: a.tsn 2 styles, b.tsn 5, c.tsn 44; every image 30 x 20 pixels with 4-pixel
# margins, normal looks blue, hot green, pressed red.
python3 - "$WORK/themes" <<'EOF'
import struct, sys, os
def bmp(w, h, rgb, border):
    row = (w * 3 + 3) & ~3
    data = b""
    for y in range(h):
        line = b""
        for x in range(w):
            r, g, b = border if x < 2 or y < 2 or x >= w - 2 or y >= h - 2 else rgb
            line += bytes((b, g, r))
        data += line + b"\0" * (row - w * 3)
    head = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(data), 0, 0, 54, 40, w, h, 1, 24,
                       0, len(data), 2835, 2835, 0, 0)
    return head + data
looks = [(110, 130, 230), (110, 220, 120), (230, 110, 110)]
for name, styles in (("a", 2), ("b", 5), ("c", 44)):
    out = b"QMTHEME\0\0\0\0\0"
    for s in range(styles):
        for state in range(3):
            r, g, b = looks[state]
            out += struct.pack("<II", 4, 4) + bmp(30, 20, (r, g, b + s % 20), (100, 100, 100))
    open(os.path.join(sys.argv[1], name + ".tsn"), "wb").write(out)
EOF
FORM="$WORK/frmindex.frm"
[ -f "$QM_SOURCE/app/frmindex.frm" ] && cp "$QM_SOURCE/app/frmindex.frm" "$FORM"
REPORT="$WORK/report.txt"

PID=""
start_designer() {
  rm -f "$REPORT"
  "$QM_WINE" "$WORK/QuillmarDesigner.exe" "$(winpath "$FORM")" --report "$(winpath "$REPORT")" \
    >"$WORK/designer.log" 2>&1 &
  PID=$!
  MAIN=""
  local end=$((SECONDS + E2E_WAIT))
  while [ "$SECONDS" -lt "$end" ]; do
    MAIN=$(xdotool search --name "^Quillmar Designer" 2>/dev/null | head -1)
    [ -n "$MAIN" ] && [ -f "$REPORT" ] && break
    sleep 0.2
  done
  [ -n "$MAIN" ] || die "the designer window did not appear"
  eval "$(xdotool getwindowgeometry --shell "$MAIN")"
  MX=$X MY=$Y
}
stop_designer() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  PID=""
}
report() { grep -m1 "^$1=" "$REPORT" 2>/dev/null | cut -d= -f2-; }
control() { grep -m1 "^control=cmd_recuperar" "$REPORT" 2>/dev/null; }
# wait_for DESCRIPTION COMMAND...: retries every 0.2 s for up to E2E_WAIT s: a slow or busy
# machine makes the test slower, never red.
wait_for() {
  local what=$1
  shift
  local end=$((SECONDS + E2E_WAIT))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && break
    sleep 0.2
  done
  fail "$what"
  return 1
}
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }

# The button sits at 4680, 4200 twips on the form, which starts 36 pixels below the toolbar.
select_button() { xdotool mousemove $((MX + 4680 / 15 + 20)) $((MY + 36 + 4200 / 15 + 10)) click 1; }
open_pages() {
  xdotool mousemove $((MX + 60)) $((MY + 18)) click 1
  PAGES=""
  local end=$((SECONDS + E2E_WAIT))
  while [ "$SECONDS" -lt "$end" ]; do
    PAGES=$(xdotool search --name "^Property Pages$" 2>/dev/null | head -1)
    [ -n "$PAGES" ] && break
    sleep 0.2
  done
  [ -n "$PAGES" ] || die "Property Pages did not open"
  eval "$(xdotool getwindowgeometry --shell "$PAGES")"
  # The page's preview content: page at (12, 36), viewport at (9, 152) within it.
  CX=$((X + 12 + 9)) CY=$((Y + 36 + 152))
}

# ---- First session: pick c.tsn, hover and press style 40, save.
start_designer
select_button
wait_for "the button is selected" sh -c "grep -q 'selected=1' '$REPORT'"
open_pages
# The stored button came from file 19 of its maker's list, which this folder does not have: the
# list keeps no selection, and the caption shows an empty file name with the stored style.
wait_for "the caption names no file and style 20" sh -c "grep -q '^caption=Quillmar - Theme File Selected :  , Style Selected : 20$' '$REPORT'"
# The third entry of the file list (at 8, 56 in the page; entries 13 to 16 pixels high).
xdotool mousemove $((CX - 9 + 8 + 40)) $((CY - 152 + 56 + 2 + 35)) click 1
wait_for "c.tsn is previewed" sh -c "grep -q '^items=44$' '$REPORT'"
# Page the grid down (a click in the scroll bar's track), then item 40 starts the last row.
xdotool mousemove $((CX + 435)) $((CY + 150)) click 1
wait_for "the grid scrolls" sh -c "grep -q '^scroll=985$' '$REPORT'"
IX=$((CX + 120 / 15 + 40)) IY=$((CY + (3620 - 985) / 15 + 10))
before=$(pixel "$IX" "$IY")
xdotool mousemove "$IX" "$IY"
wait_for "hovering shows the hot look" sh -c "report_front() { grep -m1 '^front=' '$REPORT' | cut -d= -f2 | cut -d, -f41; }; [ \"\$(report_front)\" = 2 ]"
hot_on_screen() {
  hot=$(pixel "$IX" "$IY")
  [ -n "$hot" ] && [ "$hot" != "$before" ]
}
wait_for "the hot look is not on screen ($before)" hot_on_screen && pass "hot look on screen ($before -> $hot)"
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
BX=$((X + 4680 / 15 + 20)) BY=$((Y + 36 + 4200 / 15 + 12))
button_before=$(pixel "$BX" "$BY")
xdotool mousedown 1 mouseup 1
wait_for "the press applies style 40 of file 2" sh -c "grep -q 'theme_file_no=2 theme_no=40 skin_cords=2655,375,60,60,60,60,60,60' '$REPORT'"
button_restyled() {
  button_after=$(pixel "$BX" "$BY")
  [ -n "$button_after" ] && [ "$button_before" != "$button_after" ]
}
wait_for "the button looks the same ($button_before)" button_restyled &&
  pass "the button's look changed"
xdotool key --window "$PAGES" Escape 2>/dev/null
xdotool search --name "^Property Pages$" >/dev/null 2>&1 && {
  eval "$(xdotool getwindowgeometry --shell "$PAGES")"
  # OK is the first of the three buttons at the foot of the dialog.
  xdotool mousemove $((X + WIDTH - 258 + 40)) $((Y + HEIGHT - 20)) click 1
}
pages_closed() { ! xdotool search --name "^Property Pages$" >/dev/null 2>&1; }
wait_for "Property Pages did not close" pages_closed
xdotool mousemove $((MX + 170)) $((MY + 18)) click 1
wait_for "the form is saved" sh -c "grep -q '^modified=0' '$REPORT' && grep -qi 'theme_no' '$FORM'"
stop_designer

# ---- Second session: the page names the file and style and scrolls to it.
start_designer
wait_for "the stored style is read back" sh -c "grep -q 'theme_file_no=2 theme_no=40' '$REPORT'"
select_button
wait_for "the button is selected again" sh -c "grep -q 'selected=1' '$REPORT'"
open_pages
wait_for "the caption names file and style" sh -c "grep -q '^caption=Quillmar - Theme File Selected : c.tsn , Style Selected : 40$' '$REPORT'"
wait_for "the grid has scrolled to the style" sh -c "grep -q '^scroll=800$' '$REPORT'"
stop_designer

finish "$WORK"
