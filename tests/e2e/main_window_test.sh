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

# The start texts, the notice area and the whole window.
shot start
shot notice_before 300 40 0 258

# A flag click changes nothing.
click_at 16 304
click_at 96 304
settle
shot after_flags
[ "$(diff_pixels start after_flags)" = 0 ] && pass "flag clicks change nothing" ||
  fail "a flag click changed the window ($(diff_pixels start after_flags) pixels)"

# English, then Espanol: the texts change and come back exactly.
click_at 125 305
settle
shot english
d=$(diff_pixels start english)
[ "${d:-0}" -gt 500 ] && pass "English changes the texts ($d pixels)" ||
  fail "English changed only ${d:-0} pixels"
click_at 45 305
settle
shot spanish_again
[ "$(diff_pixels start spanish_again)" = 0 ] && pass "Espanol shows the start texts again" ||
  fail "after English and Espanol the window differs from the start ($(diff_pixels start spanish_again) pixels)"

# Enter right after start (the button holds the focus): the values go, the notice appears.
move_to 250 200
xdotool windowfocus --sync "$WID" 2>/dev/null
xdotool key --window "$WID" Return 2>/dev/null || xdotool key Return
sleep 1
settle
for entry in "${PLANTED[@]}"; do
  key=${entry% *}
  value=${entry##* }
  if reg_has "$key" "$value"; then fail "$value is still in the registry"; else pass "$value gone"; fi
done
reg_has "$CV\\Policies\\Explorer" NoDesktop && pass "an unrelated value stays" ||
  fail "NoDesktop, not one of the nineteen, was removed"
shot notice_after 300 40 0 258
d=$(diff_pixels notice_before notice_after)
[ "${d:-0}" -gt 100 ] && pass "the restart notice appeared ($d pixels)" ||
  fail "the notice area changed by only ${d:-0} pixels"

# Only ticked options count: untick "Recuperar Consola de Comandos" and run again by a click.
stop_quillmar
plant_values
start_quillmar
click_at 276 141     # the lbl_cmd box (4080, 2040 twips)
settle
press_at 405 292     # the button
sleep 1
settle
reg_has "$CV\\Policies\\System" DisableCMD && pass "an unticked option's value stays" ||
  fail "DisableCMD was removed although its box was unticked"
reg_has "$CV\\Policies\\System" DisableTaskmgr && fail "a click on the button did not recover" ||
  pass "a click on the button recovers the ticked options"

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
sleep 1
reg_has "$CV\\Policies\\Explorer" NoFolderOptions && pass "Tab order: the box unticked by keyboard kept its value" ||
  fail "NoFolderOptions was removed: the keyboard did not reach lbl_opcarpetas second in order"
reg_has "$CV\\Policies\\System" DisableTaskmgr && fail "Enter on the button after Shift+Tab did not recover" ||
  pass "Shift+Tab leads back to the button, and Enter recovers"

finish
