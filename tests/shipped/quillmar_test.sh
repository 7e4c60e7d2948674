#!/usr/bin/env bash
# Quillmar.exe as users get it: a 32-bit program on 64-bit Windows (a WoW64 prefix). The two
# machine-wide values must go from the 64-bit view of HKEY_LOCAL_MACHINE, the one the system
# reads, and nothing may appear in the 32-bit view (Wow6432Node), where a 32-bit program's
# calls land unless it asks for the 64-bit view. Enter right after the start, then the values,
# both views and the restart notice. The 64-bit build passes the same checks.
. "$(dirname "$0")/../e2e/e2e_lib.sh"
. "$(dirname "$0")/shipped_lib.sh"

SYS='HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\System'
SR='HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore'

# The 32-bit view must start without the SystemRestore key, and planting in the 64-bit view
# must not reach it, or its check afterwards proves nothing.
reg64 32 query "$SR" && die "a fresh prefix has $SR in the 32-bit view"
reg64 64 add "$SYS" /v DisableTaskmgr /t REG_DWORD /d 1 /f &&
  reg64 64 add "$SR" /v DisableSR /t REG_DWORD /d 1 /f &&
  reg64 64 add "$SR" /v NoWindowsUpdate /t REG_DWORD /d 1 /f ||
  die "could not plant the values: $(cat "$E2E_DIR/reg.out")"
reg64_has 64 "$SR" DisableSR || die "DisableSR is not in the 64-bit view after planting"
reg64 32 query "$SR" && die "the 64-bit view's $SR shows in the 32-bit view: the views are shared"

start_program quillmar "$QM_EXE" '^Quillmar$' || die "the window \"Quillmar\" did not appear"
wait_painted
shot start
shot notice_before 300 40 0 258

# Enter right after start (the button holds the focus); the notice shows when the action is done.
xdotool windowfocus --sync "$WID" 2>/dev/null
xdotool key --window "$WID" Return 2>/dev/null || xdotool key Return
end=$((SECONDS + WAIT_LIMIT))
d=0
while [ "$SECONDS" -lt "$end" ]; do
  shot notice_after 300 40 0 258
  d=$(diff_pixels notice_before notice_after)
  [ "${d:-0}" -gt 100 ] && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 1
done
settle
shot notice_after 300 40 0 258
d=$(diff_pixels notice_before notice_after)
[ "${d:-0}" -gt 100 ] && pass "the restart notice appeared ($d pixels)" ||
  fail "the notice area changed by only ${d:-0} pixels (see notice_after.png)"

for entry in "64|$SYS|DisableTaskmgr" "64|$SR|DisableSR" "64|$SR|NoWindowsUpdate"; do
  IFS='|' read -r view key value <<<"$entry"
  if reg64_has "$view" "$key" "$value"; then
    fail "$value is still in the $view-bit view"
  else
    pass "$value gone from the $view-bit view"
  fi
done
reg64 64 query "$SR" && pass "the SystemRestore key itself stays" ||
  fail "the SystemRestore key was removed from the 64-bit view"
if reg64 32 query "$SR"; then
  fail "the action created $SR in the 32-bit view: $(tr -d '\r' <"$E2E_DIR/reg.out")"
else
  pass "nothing created in the 32-bit view"
fi

finish "$E2E_DIR"
