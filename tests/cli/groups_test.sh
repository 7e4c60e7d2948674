#!/usr/bin/env bash
# quillmar-cli.exe against the rest of a lock-down in the real registry of a throwaway Wine
# prefix: every group set (the shell replaced and extended, UAC off, Defender off and a page of
# Windows Security hidden, the firewall off, a debugger on the sign-in screen's sticky keys, the
# desktop restricted) beside values of the same keys that are none of ours. status --json with
# the groups' words must report each exactly; fix of the groups clear exactly them and write
# Windows' own values back for the shell and UAC (reg export before and after); status with the
# same words then find nothing; undo put back every value byte for byte.
# Wine has no UAC, no Defender and does not honour a Debugger: this shows what is written, not
# what Windows does with it.
#   QM_BUILD   the cross build tree (holds cli/quillmar-cli.exe)
#   QM_SOURCE  the source tree (holds cmake/wine-env)
. "$QM_SOURCE/tests/wine_lib.sh"
# cli_session, wreg, cli, export_keys, export_all, same_exports
. "$QM_SOURCE/tests/cli/cli_lib.sh"
cli_session groups-test

LM='HKEY_LOCAL_MACHINE'
CU='HKEY_CURRENT_USER'
WINLOGON='Software\Microsoft\Windows NT\CurrentVersion\Winlogon'
POLICIES='Software\Microsoft\Windows\CurrentVersion\Policies'
DEFENDER="$LM\\Software\\Policies\\Microsoft\\Windows Defender"
CENTER="$LM\\Software\\Policies\\Microsoft\\Windows Defender Security Center\\Virus and threat protection"
FIREWALL="$LM\\Software\\Policies\\Microsoft\\WindowsFirewall\\StandardProfile"
STICKY="$LM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe"
EXPORTS=(
  "$LM\\$WINLOGON"
  "$CU\\$WINLOGON"
  "$LM\\$POLICIES\\System"
  "$CU\\$POLICIES\\System"
  "$CU\\$POLICIES\\Explorer"
  "$DEFENDER"
  "$CENTER"
  "$FIREWALL"
  "$STICKY"
)
NAMES=(shell uac defender firewall signin desktop)

# Windows' own Userinit is in the Windows folder this prefix records.
wreg query "$LM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion" /v SystemRoot ||
  die "no SystemRoot: $(cat "$WORK/reg.out")"
WINDOWS=$(tr -d '\r' <"$WORK/reg.out" | awk '$1 == "SystemRoot" { print $3 }')
[ -n "$WINDOWS" ] || die "SystemRoot unreadable: $(cat "$WORK/reg.out")"
# As a .reg file and an export write it: each backslash doubled.
WINDOWS_REG=$(printf '%s' "$WINDOWS" | sed 's/\\/\\\\/g')

python3 - "$WORK/plant.reg" <<PY || die "could not write plant.reg"
import sys
lines = r'''Windows Registry Editor Version 5.00

[$LM\\$WINLOGON]
"Shell"="explorer.exe                evil.exe"
"Userinit"="$WINDOWS_REG\\\\system32\\\\userinit.exe,C:\\\\evil.exe,"
"QmUnrelated"=dword:00000007

[$CU\\$WINLOGON]
"Shell"="evil.exe"
"QmUnrelated"="kept"

[$LM\\$POLICIES\\System]
"EnableLUA"=dword:00000000
"ConsentPromptBehaviorAdmin"=dword:00000000
"PromptOnSecureDesktop"=dword:00000000
"DisableLockWorkstation"=dword:00000001
"QmUnrelated"=dword:00000007

[$CU\\$POLICIES\\System]
"Shell"="kiosk.exe"
"DisableChangePassword"=dword:00000001
"QmUnrelated"=dword:00000007

[$CU\\$POLICIES\\Explorer]
"NoDrives"=dword:03ffffff
"NoWinKeys"=dword:00000001
"QmUnrelated"=dword:00000007

[$DEFENDER]
"DisableAntiSpyware"=dword:00000001
"QmUnrelated"=dword:00000007

[$CENTER]
"UILockdown"=dword:00000001
"QmUnrelated"=dword:00000007

[$FIREWALL]
"EnableFirewall"=dword:00000000
"DisableNotifications"=dword:00000001
"QmUnrelated"=dword:00000007

[$STICKY]
"Debugger"="C:\\\\Windows\\\\System32\\\\cmd.exe"
"QmUnrelated"=dword:00000007
'''
open(sys.argv[1], "wb").write(("\ufeff" + lines.replace("\n", "\r\n")).encode("utf-16-le"))
PY
timeout 60 "$QM_WINE_TOOLS" regedit /s "$WORK/plant.reg" >"$WORK/regedit.out" 2>&1 ||
  die "regedit /s plant.reg: $(cat "$WORK/regedit.out")"
export_all planted
pass "planted every group beside unrelated values"

# compare_exports BEFORE AFTER CHANGES: as in blockers_test.sh, the exports' values key by key
# must differ exactly by CHANGES, lines "key|value|data" ("-" for a value that is gone).
compare_exports() {
  python3 - "$WORK/$1" "$WORK/$2" "$3" ${#EXPORTS[@]} <<'PY'
import sys
from reg_export import export_files, folded
before_dir, after_dir, changes, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
before = folded(export_files(before_dir, count))
after = folded(export_files(after_dir, count))
for line in changes.strip().split("\n") if changes.strip() else []:
    key, value, data = line.split("|")
    values = before.setdefault(key.lower(), {})
    if data == "-":
        values.pop(value.lower(), None)
    else:
        values[value.lower()] = data
drop_empty = lambda d: {k: v for k, v in d.items() if v}
bad = ["%s: expected %r, found %r" % (k, before.get(k), after.get(k))
       for k in sorted(set(before) | set(after))
       if drop_empty(before).get(k) != drop_empty(after).get(k)]
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
}

# status --json with the groups' words: each planted value of a group, exactly, and nothing
# else of the groups.
cli status status "${NAMES[@]}" --json
[ "$RC" = 1 ] && pass "status of the groups exits 1" || fail "status exited $RC: $(cat "$WORK/status.err")"
python3 - "$WORK/status.out" "$WINDOWS" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
windows = sys.argv[2]
LM, CU = "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"
# group, root, value, verdict, type, data
want = sorted([
    (13, LM, "Shell", "disables", "REG_SZ", "explorer.exe                evil.exe"),
    (13, LM, "Userinit", "disables", "REG_SZ", windows + "\\system32\\userinit.exe,C:\\evil.exe,"),
    (13, CU, "Shell", "disables", "REG_SZ", "evil.exe"),
    (13, CU, "Shell", "disables", "REG_SZ", "kiosk.exe"),
    (14, LM, "EnableLUA", "disables", "REG_DWORD", 0),
    (14, LM, "ConsentPromptBehaviorAdmin", "disables", "REG_DWORD", 0),
    (14, LM, "PromptOnSecureDesktop", "disables", "REG_DWORD", 0),
    (15, LM, "DisableAntiSpyware", "disables", "REG_DWORD", 1),
    (15, LM, "UILockdown", "disables", "REG_DWORD", 1),
    (16, LM, "EnableFirewall", "disables", "REG_DWORD", 0),
    (16, LM, "DisableNotifications", "disables", "REG_DWORD", 1),
    (18, CU, "DisableChangePassword", "disables", "REG_DWORD", 1),
    (18, CU, "NoDrives", "disables", "REG_DWORD", 0x3ffffff),
    (18, CU, "NoWinKeys", "disables", "REG_DWORD", 1),
    (18, LM, "DisableLockWorkstation", "disables", "REG_DWORD", 1),
], key=str)
got = sorted([(f["number"], l["root"], l["value"], l["verdict"], l["type"], l["data"])
              for f in report["features"] if f["number"] > 12
              for l in f["locations"] if l["exists"]], key=str)
problems = []
if got != want:
    problems.append("locations: got %r" % got)
blockers = [(f["number"], b["kind"], b["name"], b["detail"], b["action"])
            for f in report["features"] if f["number"] > 12 for b in f["blockers"]]
sticky = (LM + r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options"
          r"\sethc.exe\Debugger")
if [(n, k, name.lower(), d, a) for n, k, name, d, a in blockers] != [
        (17, "debugger", sticky.lower(), r"C:\Windows\System32\cmd.exe", "delete")]:
    problems.append("blockers: %r" % blockers)
if report["judged"] != [13, 14, 15, 16, 17, 18]:
    problems.append("judged %r" % report["judged"])
if [f["disabled"] for f in report["features"][12:]] != [True] * 6:
    problems.append("groups disabled: %r" % [f["disabled"] for f in report["features"][12:]])
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
[ $? = 0 ] && pass "status --json reports each group's values exactly" ||
  fail "status --json: $(cat "$WORK/check.out")"

cli fix fix "${NAMES[@]}" --backup b.reg --settle 0 --json
[ "$RC" = 0 ] && pass "fix of the groups exits 0" || fail "fix exited $RC: $(cat "$WORK/fix.out" "$WORK/fix.err")"
export_all fixed
userinit="$WINDOWS_REG\\\\system32\\\\userinit.exe,"
compare_exports planted fixed "$(cat <<EOF2
$LM\\$WINLOGON|shell|"explorer.exe"
$LM\\$WINLOGON|userinit|"$userinit"
$CU\\$WINLOGON|shell|-
$LM\\$POLICIES\\System|enablelua|dword:00000001
$LM\\$POLICIES\\System|consentpromptbehavioradmin|dword:00000005
$LM\\$POLICIES\\System|promptonsecuredesktop|dword:00000001
$LM\\$POLICIES\\System|disablelockworkstation|-
$CU\\$POLICIES\\System|shell|-
$CU\\$POLICIES\\System|disablechangepassword|-
$CU\\$POLICIES\\Explorer|nodrives|-
$CU\\$POLICIES\\Explorer|nowinkeys|-
$DEFENDER|disableantispyware|-
$CENTER|uilockdown|-
$FIREWALL|enablefirewall|-
$FIREWALL|disablenotifications|-
$STICKY|debugger|-
EOF2
)" >"$WORK/check.out" 2>&1 &&
  pass "fix cleared exactly the groups' values and wrote Windows' own where Windows needs them" ||
  fail "after fix: $(cat "$WORK/check.out")"
python3 - "$WORK/fix.out" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
need = report["restart_or_sign_out"]
ok = need is not None and need["needs"] == "restart" and any(v.endswith("EnableLUA") for v in need["values"])
print(need)
sys.exit(0 if ok else 1)
PY
[ $? = 0 ] && pass "fix names the restart EnableLUA needs" || fail "restart_or_sign_out: $(cat "$WORK/check.out")"

cli after status "${NAMES[@]}"
[ "$RC" = 0 ] && pass "status with the same words finds nothing after the fix" ||
  fail "status after the fix exited $RC: $(cat "$WORK/after.out")"

cli undo undo b.reg
[ "$RC" = 0 ] && pass "undo exits 0" || fail "undo exited $RC: $(cat "$WORK/undo.out" "$WORK/undo.err")"
export_all undone
same_exports planted undone && pass "undo restores every key byte for byte (reg export)" || {
  compare_exports planted undone "" >"$WORK/check.out" 2>&1
  fail "after undo: $(cat "$WORK/check.out")"
}

finish "$WORK"
