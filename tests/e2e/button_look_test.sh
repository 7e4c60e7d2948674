#!/usr/bin/env bash
# The main window's button under the mouse: the stored normal, hot and pressed skin images on
# screen, a press dragged off the button raising nothing and going back to normal, and a real
# click running the recovery.
. "$(dirname "$0")/e2e_lib.sh"

CV='HKCU\Software\Microsoft\Windows\CurrentVersion'
wreg add "$CV\\Policies\\System" /v DisableTaskmgr /t REG_DWORD /d 1 /f
wreg add "$CV\\Policies\\Explorer" /v NoRun /t REG_SZ /d 1 /f

# The button: 4680, 4200, 2655 x 375 twips.
BX=312 BY=280 BW=177 BH=25
# A strip of the button's left end, clear of the caption.
STRIP_W=10
strip() { shot "$1" "$STRIP_W" "$BH" "$BX" "$BY"; }

# The state images stored with the form, as pictures.
FORM="$QM_SOURCE/app/frmindex.frm"
have_skin=1
for n in 1 2 3; do
  line=$(grep -i "^prop picstate$n = picture bmp " "$FORM" 2>/dev/null)
  if [ -z "$line" ]; then
    have_skin=0
    continue
  fi
  echo "${line##* bmp }" | base64 -d >"$E2E_DIR/stored$n.bmp" 2>/dev/null
  convert "$E2E_DIR/stored$n.bmp" -crop "${STRIP_W}x${BH}+0+0" +repage "$E2E_DIR/stored$n.png"
done

# Compares a strip with a stored image's strip (colours within 3%).
matches_stored() {
  local d
  d=$(compare -metric AE -fuzz 3% "$E2E_DIR/$1.png" "$E2E_DIR/stored$2.png" null: 2>&1 |
    sed 's/[^0-9].*//')
  [ "${d:-999}" -le 12 ]
}

# Waits for a look: strip NAME is taken again until it differs from (or equals) strip REF.
looks_unlike() {
  strip "$1"
  [ "$(diff_pixels "$2" "$1")" != 0 ]
}
looks_like() {
  strip "$1"
  [ "$(diff_pixels "$2" "$1")" = 0 ]
}

start_quillmar
move_to 250 150
settle
strip normal

move_to 400 292
wait_until looks_unlike hot normal
settle
strip hot
move_to 404 293   # further moves keep the hot look
settle
strip hot2

xdotool mousedown 1
wait_until looks_unlike pressed hot
settle
strip pressed

# Drag off while held: still pressed; release outside: no click, back to normal soon after.
move_to 250 150
settle
strip dragged
xdotool mouseup 1
wait_until looks_like released normal

[ "$(diff_pixels normal hot)" != 0 ] && pass "the pointer on the button shows the hot look" ||
  fail "no change when the pointer is on the button"
[ "$(diff_pixels hot hot2)" = 0 ] && pass "moving on the button keeps the hot look" ||
  fail "the hot look changed on a further move"
[ "$(diff_pixels hot pressed)" != 0 ] && [ "$(diff_pixels normal pressed)" != 0 ] &&
  pass "pressing shows the pressed look" || fail "pressing did not change the look"
[ "$(diff_pixels pressed dragged)" = 0 ] && pass "dragged off while held, it stays pressed" ||
  fail "the look changed while the press was dragged off"
[ "$(diff_pixels normal released)" = 0 ] && pass "released outside: back to normal" ||
  fail "released outside, the button did not return to normal"
reg_has "$CV\\Policies\\System" DisableTaskmgr && pass "a release outside raises no click" ||
  fail "a press released outside the button ran the recovery"

if [ "$have_skin" = 1 ]; then
  matches_stored normal 1 && pass "normal look is the stored normal image" ||
    fail "the normal look differs from the stored normal image"
  matches_stored hot 2 && pass "hot look is the stored hot image" ||
    fail "the hot look differs from the stored hot image"
  matches_stored pressed 3 && pass "pressed look is the stored pressed image" ||
    fail "the pressed look differs from the stored pressed image"
else
  echo "note: $FORM holds no state images; skin colours not checked"
fi

# A real click (press, pause, release inside) runs the recovery.
press_at 400 292
wait_reg_gone "$CV\\Policies\\System" DisableTaskmgr && pass "a click on the button recovers" ||
  fail "a click on the button did not recover"
reg_has "$CV\\Policies\\Explorer" NoRun && fail "NoRun is still there" || pass "NoRun gone"

# A quick click (a touchpad tap: the release is queued before the press is handled) still
# clicks, and the button does not stay pressed.
wreg add "$CV\\Policies\\System" /v DisableTaskmgr /t REG_DWORD /d 1 /f
move_to 400 292
settle
xdotool click 1
wait_reg_gone "$CV\\Policies\\System" DisableTaskmgr && pass "a quick click recovers" ||
  fail "a quick click did not recover"
move_to 250 150
wait_until looks_like after_tap normal && pass "after a quick click the button is normal again" ||
  fail "after a quick click the button kept another look"

finish "$E2E_DIR"
