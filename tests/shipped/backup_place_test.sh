#!/usr/bin/env bash
# The 32-bit quillmar-cli.exe run from an elevated prompt's folder, C:\Windows\System32: its
# backup must land in that System32, where a 64-bit prompt and the 64-bit registry editor look
# for it, not in the SysWOW64 that file-system redirection would give a 32-bit program; and the
# output names it by its absolute path.
. "$(dirname "$0")/../e2e/e2e_lib.sh"
. "$(dirname "$0")/shipped_lib.sh"

CLI="$QM_BUILD/cli/quillmar-cli.exe"
[ -f "$CLI" ] || die "$CLI is not built"
system32="$WINEPREFIX/drive_c/windows/system32"
syswow64="$WINEPREFIX/drive_c/windows/syswow64"
[ -d "$system32" ] && [ -d "$syswow64" ] || die "the prefix has no 64-bit System32 and SysWOW64"

reg64 64 add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\System' \
  /v DisableTaskmgr /t REG_DWORD /d 1 /f || die "could not plant: $(cat "$E2E_DIR/reg.out")"
rc=0
(cd "$system32" && timeout "$WAIT_LIMIT" "$QM_WINE" "$CLI" fix taskmgr --backup qm-pc17.reg \
  --lang en >"$E2E_DIR/fix.out" 2>"$E2E_DIR/fix.err" </dev/null) || rc=$?
[ "$rc" = 0 ] && pass "the 32-bit fix exits 0" || fail "fix exited $rc: $(cat "$E2E_DIR/fix.err")"
[ -f "$system32/qm-pc17.reg" ] && [ ! -e "$syswow64/qm-pc17.reg" ] &&
  pass "the backup is in System32, as the 64-bit side sees it" ||
  fail "backup: System32 $(ls "$system32/qm-pc17.reg" 2>&1), SysWOW64 $(ls "$syswow64/qm-pc17.reg" 2>&1)"
grep -qi '^Backup: C:\\windows\\system32\\qm-pc17.reg' "$E2E_DIR/fix.out" &&
  pass "the output names the backup by its absolute path" ||
  fail "output: $(head -3 "$E2E_DIR/fix.out")"
rm -f "$system32/qm-pc17.reg" "$syswow64/qm-pc17.reg"
finish "$E2E_DIR"
