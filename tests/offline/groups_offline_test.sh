#!/bin/bash
# The rest of a lock-down on an offline Windows: every group planted into the SOFTWARE hive and a
# user's NTUSER.DAT beside values of the same keys that are none of ours; status judges them when
# named, fix of the six groups clears exactly them and writes Windows' own values back where
# Windows needs them (checked with hivexregedit and chntpw's reged, not with our own reader), undo
# brings every value back. Needs QM_BUILD (the native build tree). Exit 77 (skipped) when
# hivexregedit is missing.
set -u
cli="$QM_BUILD/cli/quillmar-cli"
fixture="$QM_BUILD/tests/qm_offline_fixture"
command -v hivexregedit >/dev/null || { echo "hivexregedit is missing"; exit 77; }
reged=$(PATH="$PATH:/usr/sbin:/sbin" command -v reged)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { "$cli" "$@" > "$work/out" 2> "$work/err"; rc=$?; }

m="$work/win"
mkdir -p "$m" && "$fixture" "$m" || { echo "fixture failed"; exit 1; }
software="$m/Windows/System32/config/SOFTWARE"
ana="$m/Users/Ana/NTUSER.DAT"

cat > "$work/machine.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon]
"Shell"="explorer.exe          evil.exe"
"Userinit"="C:\\Windows\\system32\\userinit.exe,C:\\evil.exe,"
"AutoRestartShell"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System]
"EnableLUA"=dword:00000000
"ConsentPromptBehaviorAdmin"=dword:00000000
"PromptOnSecureDesktop"=dword:00000000
"EnableVirtualization"=dword:00000001
"DisableLockWorkstation"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Microsoft\Windows Defender]
"DisableAntiSpyware"=dword:00000001
"PUAProtection"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection]
"DisableRealtimeMonitoring"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Microsoft\WindowsFirewall\StandardProfile]
"EnableFirewall"=dword:00000000
"DefaultInboundAction"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\sethc.exe]
"Debugger"="C:\\Windows\\System32\\cmd.exe"
"GlobalFlag"=dword:00000002
REG
cat > "$work/user.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Winlogon]
"Shell"="evil.exe"
"ExcludeProfileDirs"="AppData\\Local"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer]
"NoDrives"=dword:03ffffff
REG
# hivexregedit makes a key only below one that exists: every key above each planted one first.
with_parents() {
  python3 - "$1" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
seen, out = set(), []
for line in lines:
    if line.startswith("[") and line.endswith("]"):
        parts = line[1:-1].split("\\")
        for n in range(2, len(parts)):
            parent = "\\".join(parts[:n])
            if parent not in seen:
                seen.add(parent)
                out += ["[" + parent + "]", ""]
        seen.add(line[1:-1])
    out.append(line)
open(sys.argv[1], "w").write("\n".join(out))
PY
}
with_parents "$work/machine.reg"
with_parents "$work/user.reg"
hivexregedit --merge "$software" --prefix 'HKEY_LOCAL_MACHINE\SOFTWARE' "$work/machine.reg" ||
  fail "planting the SOFTWARE hive"
hivexregedit --merge "$ana" --prefix 'HKEY_CURRENT_USER' "$work/user.reg" || fail "planting Ana's hive"

groups="shell uac defender firewall signin desktop"
# Without words status judges the twelve (the fixture disables some of them too); with the
# groups' words, exactly the groups' places: root|user|value|verdict.
run status --offline "$m" $groups --json
[ "$rc" = 1 ] || fail "status of the groups: rc $rc $(cat "$work/err")"
python3 - "$work/out" > "$work/found" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
assert report["judged"] == [13, 14, 15, 16, 17, 18], report["judged"]
for f in report["features"][12:]:
    for l in f["locations"]:
        if l["exists"]:
            print("|".join([str(f["number"]), l["root"], (l["user"] or {}).get("name", ""),
                            l["value"], l["verdict"]]))
    for b in f["blockers"]:
        print("|".join([str(f["number"]), b["kind"], b["name"], b["action"]]))
PY
sort -o "$work/found" "$work/found"
sort > "$work/expected" <<'LIST'
13|HKEY_LOCAL_MACHINE||Shell|disables
13|HKEY_LOCAL_MACHINE||Userinit|disables
13|HKEY_CURRENT_USER|Ana|Shell|disables
14|HKEY_LOCAL_MACHINE||EnableLUA|disables
14|HKEY_LOCAL_MACHINE||ConsentPromptBehaviorAdmin|disables
14|HKEY_LOCAL_MACHINE||PromptOnSecureDesktop|disables
15|HKEY_LOCAL_MACHINE||DisableAntiSpyware|disables
15|HKEY_LOCAL_MACHINE||DisableRealtimeMonitoring|disables
16|HKEY_LOCAL_MACHINE||EnableFirewall|disables
17|debugger|HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\sethc.exe\Debugger|delete
18|HKEY_LOCAL_MACHINE||DisableLockWorkstation|disables
18|HKEY_CURRENT_USER|Ana|NoDrives|disables
LIST
diff "$work/expected" "$work/found" > "$work/diff" || fail "status of the groups: $(cat "$work/diff")"

for i in software ana; do
  h=$software; [ $i = ana ] && h=$ana
  hivexregedit --export "$h" '\' > "$work/before.$i" || fail "export $h"
done
run fix --offline "$m" $groups --backup "$work/b.reg"
[ "$rc" = 0 ] || fail "fix of the groups: rc $rc $(cat "$work/out") $(cat "$work/err")"
grep -q '^Restart Windows to finish: ' "$work/out" || fail "fix did not say a restart is needed"

# get HIVE KEY VALUE: a DWORD in decimal, a string's text, or "(none)", from hivexregedit's
# export of the key.
cat > "$work/get.py" <<'PY'
import re, sys
name = sys.argv[1]
text = sys.stdin.read().replace("\\\n", "").replace("\n  ", "")
for line in text.splitlines():
    m = re.match(r'"([^"]*)"=(.*)', line)
    if not m or m.group(1) != name:
        continue
    data = m.group(2)
    if data.startswith("dword:"):
        print(int(data[6:], 16))
    elif data.startswith("hex(1):") or data.startswith("hex(2):"):
        raw = bytes(int(b, 16) for b in data[7:].replace(" ", "").split(",") if b)
        print(raw.decode("utf-16-le").split("\0")[0])
    else:
        print(data)
    sys.exit(0)
print("(none)")
PY
get() { hivexregedit --export "$1" "\\$2" 2>/dev/null | python3 "$work/get.py" "$3"; }
winlogon='Microsoft\Windows NT\CurrentVersion\Winlogon'
system='Microsoft\Windows\CurrentVersion\Policies\System'
while IFS='|' read -r hive key value want; do
  h=$software; [ "$hive" = ana ] && h=$ana
  got=$(get "$h" "$key" "$value")
  [ "$got" = "$want" ] || fail "after fix, $hive $key\\$value: '$got', not '$want'"
done <<LIST
software|$winlogon|Shell|explorer.exe
software|$winlogon|Userinit|C:\\Windows\\system32\\userinit.exe,
software|$winlogon|AutoRestartShell|1
software|$system|EnableLUA|1
software|$system|ConsentPromptBehaviorAdmin|5
software|$system|PromptOnSecureDesktop|1
software|$system|EnableVirtualization|1
software|$system|DisableLockWorkstation|(none)
software|Policies\Microsoft\Windows Defender|DisableAntiSpyware|(none)
software|Policies\Microsoft\Windows Defender|PUAProtection|1
software|Policies\Microsoft\Windows Defender\Real-Time Protection|DisableRealtimeMonitoring|(none)
software|Policies\Microsoft\WindowsFirewall\StandardProfile|EnableFirewall|(none)
software|Policies\Microsoft\WindowsFirewall\StandardProfile|DefaultInboundAction|1
software|Microsoft\Windows NT\CurrentVersion\Image File Execution Options\sethc.exe|Debugger|(none)
software|Microsoft\Windows NT\CurrentVersion\Image File Execution Options\sethc.exe|GlobalFlag|2
ana|Software\Microsoft\Windows NT\CurrentVersion\Winlogon|Shell|(none)
ana|Software\Microsoft\Windows NT\CurrentVersion\Winlogon|ExcludeProfileDirs|AppData\\Local
ana|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoDrives|(none)
LIST
# The shell's and UAC's values keep Windows' types.
hivexregedit --export "$software" '\Microsoft\Windows NT\CurrentVersion\Winlogon' > "$work/winlogon" &&
  grep -q '^"Shell"=hex(1):' "$work/winlogon" || fail "the shell is not a REG_SZ: $(cat "$work/winlogon")"
hivexregedit --export "$software" "\\$system" > "$work/system" &&
  grep -q '^"EnableLUA"=dword:00000001' "$work/system" || fail "EnableLUA: $(cat "$work/system")"
if [ -x "$reged" ]; then
  "$reged" -x "$software" 'HKEY_LOCAL_MACHINE\SOFTWARE' '\' "$work/reged.reg" >/dev/null 2>&1 ||
    fail "reged cannot export the fixed SOFTWARE hive"
  grep -qi 'evil' "$work/reged.reg" && fail "reged still finds the planted shell"
  grep -qi '"PUAProtection"=dword:00000001' "$work/reged.reg" || fail "reged: a neighbour lost"
else
  echo "reged is missing: the second reader was not run"
fi

# Judged by the same words again: nothing left.
run status --offline "$m" $groups
[ "$rc" = 0 ] || fail "status after the fix: rc $rc $(grep -i disabled "$work/out")"

# undo: every value as before, sorted key by key (the order of values in a key may change).
run undo "$work/b.reg" --offline "$m"
[ "$rc" = 0 ] || fail "undo rc $rc: $(cat "$work/err")"
values() { awk '/^\[/ { key = $0; next } /^$/ { next } { print key " " $0 }' "$1" | sort; }
for i in software ana; do
  h=$software; [ $i = ana ] && h=$ana
  hivexregedit --export "$h" '\' > "$work/undone.$i" || fail "export $h"
  diff <(values "$work/before.$i") <(values "$work/undone.$i") > "$work/diff" ||
    fail "$i after undo: $(cat "$work/diff")"
done

# Windows Security names a path it leaves out by a value whose name is the path: status
# exclusions counts it, fix exclusions deletes it by its name (not a value "evil" of a key "C:",
# planted beside it), the backup escapes its backslashes as the registry editor does, and undo
# puts it back.
paths='Microsoft\Windows Defender\Exclusions\Paths'
cat > "$work/exclusion.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows Defender\Exclusions\Paths]
"C:\\evil"=dword:00000000

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows Defender\Exclusions\Paths\C:]
"evil"=dword:00000007
REG
with_parents "$work/exclusion.reg"
hivexregedit --merge "$software" --prefix 'HKEY_LOCAL_MACHINE\SOFTWARE' "$work/exclusion.reg" ||
  fail "planting the exclusion"
hivexregedit --export "$software" '\' > "$work/before_exclusion" || fail "export before exclusions"
run status exclusions --offline "$m"
[ "$rc" = 1 ] && grep -qF 'Exclusions\Paths\C:\evil = ' "$work/out" ||
  fail "status exclusions: rc $rc $(cat "$work/out" "$work/err")"
# Listed, though not counted, without the word.
run status --offline "$m"
grep -qF 'Exclusions\Paths\C:\evil = REG_DWORD 0 [15] - kept' "$work/out" ||
  fail "status does not list the exclusion: $(cat "$work/out")"
run fix exclusions --offline "$m" --backup "$work/exclusion_backup.reg"
[ "$rc" = 0 ] || fail "fix exclusions: rc $rc $(cat "$work/out" "$work/err")"
hivexregedit --export "$software" "\\$paths" > "$work/paths" || fail "export of the exclusions"
grep -qF '"C:\\evil"' "$work/paths" && fail "the exclusion is still there: $(cat "$work/paths")"
[ "$(get "$software" "$paths\\C:" evil)" = 7 ] || fail "the value beside it: $(cat "$work/paths")"
iconv -f UTF-16LE -t UTF-8 "$work/exclusion_backup.reg" | tr -d '\r' > "$work/exclusion_backup.txt"
grep -qxF '"C:\\evil"=dword:00000000' "$work/exclusion_backup.txt" ||
  fail "the backup: $(cat "$work/exclusion_backup.txt")"
run status exclusions --offline "$m"
[ "$rc" = 0 ] || fail "status exclusions after the fix: rc $rc $(cat "$work/out")"
run undo "$work/exclusion_backup.reg" --offline "$m"
[ "$rc" = 0 ] || fail "undo of the exclusion: rc $rc $(cat "$work/err")"
hivexregedit --export "$software" '\' > "$work/undone_exclusion" || fail "export after undo"
diff <(values "$work/before_exclusion") <(values "$work/undone_exclusion") > "$work/diff" ||
  fail "the exclusion after undo: $(cat "$work/diff")"

[ "$failures" = 0 ] && echo "groups offline: ok"
exit $((failures > 0))
