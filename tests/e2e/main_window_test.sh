#!/usr/bin/env bash
# The main window under Wine: its size and border, Enter right after start clearing the policy
# values, the restart notice, the language links and the flags.
. "$(dirname "$0")/e2e_lib.sh"

CV='HKCU\Software\Microsoft\Windows\CurrentVersion'
SR='HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore'
# Some of the nineteen values, as malware leaves them: DWORD 1 and strings.
plant_values() {
  wreg add "$CV\\Policies\\System" /v DisableTaskmgr /t REG_DWORD /d 1 /f
  wreg add "$CV\\Policies\\System" /v DisableCMD /t REG_DWORD /d 1 /f
  wreg add "$CV\\Policies\\Explorer" /v NoRun /t REG_SZ /d 1 /f
  wreg add "$CV\\Policies\\Explorer" /v NoFileMenu /t REG_SZ /d yes /f
  wreg add "$CV\\Explorer" /v TaskbarSizeMove /t REG_DWORD /d 1 /f
  wreg add "$CV\\Policies\\Uninstall" /v NoAddRemovePrograms /t REG_DWORD /d 1 /f
  wreg add "$SR" /v DisableSR /t REG_DWORD /d 1 /f
  # Not one of the nineteen: it must survive.
  wreg add "$CV\\Policies\\Explorer" /v NoDesktop /t REG_DWORD /d 1 /f
}
PLANTED=("$CV\\Policies\\System DisableTaskmgr" "$CV\\Policies\\Explorer NoRun"
  "$CV\\Policies\\Explorer NoFileMenu" "$CV\\Explorer TaskbarSizeMove"
  "$CV\\Policies\\Uninstall NoAddRemovePrograms" "$SR DisableSR")

plant_values
reg_has "$CV\\Policies\\System" DisableTaskmgr || die "could not plant the test values"

start_quillmar

# 500 x 316 client area; fixed size; no maximise button or function.
[ "${WIDTH}x${HEIGHT}" = 500x316 ] && pass "client area 500x316" ||
  fail "client area is ${WIDTH}x${HEIGHT}, expected 500x316"
xprop -id "$WID" _MOTIF_WM_HINTS WM_NORMAL_HINTS >"$E2E_DIR/xprop.out" 2>&1
read -r _ _ flags funcs decor _ < <(grep _MOTIF_WM_HINTS "$E2E_DIR/xprop.out" | tr -d ',')
if [ -n "${funcs:-}" ] && (((funcs & 0x10) == 0 && (funcs & 0x2) == 0 && (decor & 0x40) == 0)); then
  pass "no maximise and no resizing (Motif functions $funcs, decorations $decor)"
else
  fail "the window offers maximise or resize: $(cat "$E2E_DIR/xprop.out")"
fi
grep -q "maximum size: 500 by 316" "$E2E_DIR/xprop.out" && pass "fixed size" ||
  fail "the window's size is not fixed: $(cat "$E2E_DIR/xprop.out")"

# The start texts, the notice area, the button and the whole window.
# The button: 4680, 4200, 2655 x 375 twips.
BX=312 BY=280 BW=177 BH=25
shot start
shot notice_before 300 40 0 258
shot button_es "$BW" "$BH" "$BX" "$BY"

# A flag click changes nothing.
click_at 16 304
click_at 96 304
settle
shot after_flags
[ "$(diff_pixels start after_flags)" = 0 ] && pass "flag clicks change nothing" ||
  fail "a flag click changed the window ($(diff_pixels start after_flags) pixels)"

# English, then Espanol: the texts change and come back exactly.
english_shown() {
  shot english
  local d
  d=$(diff_pixels start english)
  [ "${d:-0}" -gt 500 ]
}
spanish_shown() {
  shot spanish_again
  [ "$(diff_pixels start spanish_again)" = 0 ]
}
click_at 125 305
wait_until english_shown
settle
shot english
shot button_en "$BW" "$BH" "$BX" "$BY"
d=$(diff_pixels start english)
[ "${d:-0}" -gt 500 ] && pass "English changes the texts ($d pixels)" ||
  fail "English changed only ${d:-0} pixels"
click_at 45 305
wait_until spanish_shown && pass "Espanol shows the start texts again" ||
  fail "after English and Espanol the window differs from the start ($(diff_pixels start spanish_again) pixels)"

# The button shows the language's text, not its control name: its caption differs between the
# languages, and (at the end, with the designer) from the button as it looks with the name alone.
d=$(diff_pixels button_es button_en)
[ "${d:-0}" -gt 40 ] && pass "the button's caption changes with the language ($d pixels)" ||
  fail "the button looks the same in Spanish and English (${d:-0} pixels differ)"
# Enter right after start (the button holds the focus): the values go, the notice appears.
notice_shown() {
  shot notice_after 300 40 0 258
  local d
  d=$(diff_pixels notice_before notice_after)
  [ "${d:-0}" -gt 100 ]
}
move_to 250 200
xdotool windowfocus --sync "$WID" 2>/dev/null
xdotool key --window "$WID" Return 2>/dev/null || xdotool key Return
wait_reg_gone "$CV\\Policies\\System" DisableTaskmgr
for entry in "${PLANTED[@]}"; do
  key=${entry% *}
  value=${entry##* }
  if reg_has "$key" "$value"; then fail "$value is still in the registry"; else pass "$value gone"; fi
done
reg_has "$CV\\Policies\\Explorer" NoDesktop && pass "an unrelated value stays" ||
  fail "NoDesktop, not one of the nineteen, was removed"
wait_until notice_shown && pass "the restart notice appeared" ||
  fail "the notice area changed by only $(diff_pixels notice_before notice_after) pixels"

# Only ticked options count: untick "Recuperar Consola de Comandos" and run again by a click.
stop_quillmar
plant_values
start_quillmar
shot box_ticked 16 16 268 133
box_unticked() {
  shot box_now 16 16 268 133
  [ "$(diff_pixels box_ticked box_now)" != 0 ]
}
click_at 276 141     # the lbl_cmd box (4080, 2040 twips)
wait_until box_unticked || fail "the lbl_cmd box did not change when clicked"
settle
press_at 405 292     # the button
wait_reg_gone "$CV\\Policies\\System" DisableTaskmgr && pass "a click on the button recovers the ticked options" ||
  fail "a click on the button did not recover"
reg_has "$CV\\Policies\\System" DisableCMD && pass "an unticked option's value stays" ||
  fail "DisableCMD was removed although its box was unticked"

# Keyboard order: the button, then "Administrador de tareas", then "Opciones de carpeta".
# Untick the second box with the keyboard alone, go back to the button and press Enter.
stop_quillmar
plant_values
wreg add "$CV\\Policies\\Explorer" /v NoFolderOptions /t REG_DWORD /d 1 /f
start_quillmar
xdotool windowfocus --sync "$WID" 2>/dev/null
for k in Tab Tab space shift+Tab shift+Tab Return; do
  xdotool key "$k"
  sleep 0.2
done
wait_reg_gone "$CV\\Policies\\System" DisableTaskmgr && pass "Shift+Tab leads back to the button, and Enter recovers" ||
  fail "Enter on the button after Shift+Tab did not recover"
reg_has "$CV\\Policies\\Explorer" NoFolderOptions && pass "Tab order: the box unticked by keyboard kept its value" ||
  fail "NoFolderOptions was removed: the keyboard did not reach lbl_opcarpetas second in order"

# The button as it looks with its name alone: the stored form in the designer, where no load
# handler sets a text. Last, as the designer's window takes the focus from Quillmar's.
stop_quillmar
DESIGNER="$QM_BUILD/QuillmarDesigner.exe"
FORM="$QM_SOURCE/app/frmindex.frm"
designer_window() {
  DWID=$(xdotool search --name '^Quillmar Designer' 2>/dev/null | head -1)
  [ -n "$DWID" ]
}
if [ -f "$DESIGNER" ] && [ -f "$FORM" ]; then
  cp "$FORM" "$E2E_DIR/frmindex.frm"
  (cd "$E2E_DIR" && "$QM_WINE" "$DESIGNER" "$(winpath "$E2E_DIR/frmindex.frm")" \
    >"$E2E_DIR/designer.log" 2>&1 &)
  DWID=""
  wait_until designer_window || die "the designer did not appear in $E2E_WAIT s"
  main_geometry="X=$X Y=$Y WIDTH=$WIDTH HEIGHT=$HEIGHT"
  eval "$(xdotool getwindowgeometry --shell "$DWID")"
  DX=$X DY=$Y
  eval "$main_geometry"
  # The form's panel starts 36 pixels below the designer's toolbar.
  name_painted() {
    import -window root "$E2E_DIR/root.png" 2>/dev/null
    convert "$E2E_DIR/root.png" -crop "${BW}x${BH}+$((DX + BX))+$((DY + 36 + BY))" +repage \
      "$E2E_DIR/button_name.png"
    convert "$E2E_DIR/button_name.png" -crop "10x${BH}+0+0" +repage "$E2E_DIR/name_strip.png"
    convert "$E2E_DIR/button_es.png" -crop "10x${BH}+0+0" +repage "$E2E_DIR/es_strip.png"
    [ "$(diff_pixels name_strip es_strip)" = 0 ]
  }
  # The same stored skin at its left end, clear of any caption: this is the same button.
  wait_until name_painted && pass "the designer shows the stored button" ||
    fail "the designer's button does not show the stored skin"
  settle
  name_painted
  for lang in es en; do
    d=$(diff_pixels button_$lang button_name)
    [ "${d:-0}" -gt 40 ] && pass "the $lang caption is not the control's name ($d pixels)" ||
      fail "the button in $lang looks as with its name alone (${d:-0} pixels differ)"
  done
  xdotool windowclose "$DWID" 2>/dev/null
  designer_gone() { ! xdotool search --name '^Quillmar Designer' >/dev/null 2>&1; }
  wait_until designer_gone || fail "the designer did not close"
else
  fail "$DESIGNER or $FORM is missing: the name-only look cannot be checked"
fi


finish "$E2E_DIR"
