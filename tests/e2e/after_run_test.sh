#!/usr/bin/env bash
# The window's look at what still blocks the ticked features after its run, under Wine: with a
# machine-wide DisableTaskMgr, a debugger set for taskmgr.exe and the person's NoRun planted, the
# button's run is followed by a dialog (Task Manager is left; NoRun the run clears itself);
# Escape closes it and changes nothing; Enter fixes, a result follows, quillmar-cli status finds
# nothing left and the backup is in Documents. With nothing planted, the run ends at the notice.
# Wine runs every program as an administrator, so the window fixes it itself here: the elevated
# worker is Windows' part.
# Wine's Documents folder links to a home folder: the script's own keeps the backups inside the
# build tree. The prefix is a copy of a template booted under another home, so its links are
# pointed here again: otherwise every run's backups would meet in one shared folder.
export HOME="$QM_BUILD/e2e/after_run_home"
rm -rf "$HOME"
mkdir -p "$HOME"
. "$(dirname "$0")/e2e_lib.sh"
own_home_links

CLI="$QM_BUILD/cli/quillmar-cli.exe"
[ -f "$CLI" ] || die "$CLI is not built"
SYSTEM='HKLM\Software\Microsoft\Windows\CurrentVersion\Policies\System'
IFEO='HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\taskmgr.exe'
EXPLORER='HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer'

plant() {
  wreg add "$SYSTEM" /v DisableTaskMgr /t REG_DWORD /d 1 /f
  wreg add "$IFEO" /v Debugger /t REG_SZ /d 'C:\bad\x.exe' /f
  wreg add "$EXPLORER" /v NoRun /t REG_DWORD /d 1 /f
}

# The dialog: a window of the program's title besides the main one.
DLG=""
dialog_window() {
  DLG=$(xdotool search --name '^Quillmar$' 2>/dev/null | grep -vx "$WID" | head -1)
  [ -n "$DLG" ]
}
no_dialog() { ! dialog_window; }
# shot_dialog NAME: the dialog alone, as NAME.png.
shot_dialog() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$DLG") || return 1
  (
    eval "$geometry"
    import -window root "$E2E_DIR/root.png" 2>/dev/null
    convert "$E2E_DIR/root.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$E2E_DIR/$1.png"
  )
}
dialog_painted() {
  shot_dialog dialog_now && [ "$(colours dialog_now)" -gt 2 ] 2>/dev/null
}
key_to() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key --window "$1" "$2" 2>/dev/null || xdotool key "$2"
}
run_button() { key_to "$WID" Return; }
backups() {
  { find -L "$HOME" -name 'quillmar-backup-*.reg'
    find "$WINEPREFIX/drive_c/users" -name 'quillmar-backup-*.reg'; } 2>/dev/null | sort -u
}

# Nothing planted: the notice, and no dialog. The window takes a click on English only once the
# button's handler, the check included, has returned; a dialog would hold it off.
start_quillmar
shot notice_before 300 40 0 258
run_button
notice_shown() {
  shot notice_after 300 40 0 258
  [ "$(diff_pixels notice_before notice_after)" -gt 100 ] 2>/dev/null
}
wait_until notice_shown && pass "nothing planted: the restart notice" || fail "no restart notice"
shot before_english
click_at 125 305
english_shown() {
  shot english_now
  [ "$(diff_pixels before_english english_now)" -gt 500 ] 2>/dev/null
}
wait_until english_shown && no_dialog && pass "nothing planted: no dialog after the run" ||
  fail "a dialog appeared although nothing was planted (or the window stopped answering)"
[ -z "$(backups)" ] && pass "nothing planted: no backup" || fail "a backup was written: $(backups)"
stop_quillmar

# Planted, in English: the dialog, its picture, and Escape closes it leaving everything.
plant
reg_has "$IFEO" Debugger || die "could not plant the debugger"
start_quillmar
click_at 125 305
settle
run_button
wait_until dialog_window || die "no dialog after the run with three places planted"
pass "the dialog appears after the run"
wait_until dialog_painted
settle
shot_dialog after-run-en
reg_lacks "$EXPLORER" NoRun && pass "the run itself cleared NoRun" || fail "NoRun is still there"
key_to "$DLG" Escape
wait_until no_dialog && pass "Escape closes the dialog" || fail "Escape left the dialog open"
reg_has "$SYSTEM" DisableTaskMgr && reg_has "$IFEO" Debugger &&
  pass "Escape changes nothing" || fail "Escape changed the registry"
stop_quillmar

# Planted, in Spanish: Enter fixes; the result follows; status finds nothing; the backup is there.
plant
start_quillmar
run_button
wait_until dialog_window || die "no dialog after the second run"
wait_until dialog_painted
settle
shot_dialog after-run-es
FIRST=$DLG
key_to "$DLG" Return
result_window() { dialog_window && [ "$DLG" != "$FIRST" ]; }
wait_until result_window && pass "Enter fixes, and the result follows" ||
  fail "no result dialog after Enter"
wait_until dialog_painted
settle
shot_dialog after-run-result-es
key_to "$DLG" Return
wait_until no_dialog && pass "Enter closes the result" || fail "the result stayed open"
RC=0
timeout 120 "$QM_WINE" "$CLI" status >"$E2E_DIR/status.out" 2>"$E2E_DIR/status.err" </dev/null ||
  RC=$?
[ "$RC" = 0 ] && pass "quillmar-cli status finds nothing left" ||
  fail "quillmar-cli status exits $RC: $(cat "$E2E_DIR/status.out" "$E2E_DIR/status.err")"
BACKUP=$(backups | head -1)
if [ -n "$BACKUP" ] && iconv -f UTF-16LE -t UTF-8 "$BACKUP" 2>/dev/null | grep -q 'C:\\\\bad\\\\x.exe'; then
  pass "the backup holds the debugger: $(basename "$BACKUP")"
else
  fail "no backup with the debugger in Documents: ${BACKUP:-none}"
fi
# The backup is one quillmar-cli undo takes: what the fix cleared comes back.
if [ -n "$BACKUP" ] && reg_lacks "$SYSTEM" DisableTaskMgr && reg_lacks "$IFEO" Debugger; then
  RC=0
  timeout 120 "$QM_WINE" "$CLI" undo "$(winpath "$BACKUP")" >"$E2E_DIR/undo.out" 2>&1 </dev/null ||
    RC=$?
  reg_has "$SYSTEM" DisableTaskMgr && reg_has "$IFEO" Debugger &&
    pass "quillmar-cli undo puts the backup back" ||
    fail "undo exited $RC: $(cat "$E2E_DIR/undo.out")"
else
  fail "nothing to undo: no backup, or the fix left the planted values"
fi
stop_quillmar

finish "$E2E_DIR"
