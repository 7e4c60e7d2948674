#!/usr/bin/env bash
# quillmar-cli.exe against the real registry of a throwaway Wine prefix (a console program: no
# display needed). Every known location is planted with assorted types beside unrelated values;
# status --json must report each exactly, fix --deep clear them all and keep the rest, undo
# restore every byte (reg export before and after), and the registry editor import the backup
# to the same values. Foreign backups are refused without a change.
#   QM_BUILD   the cross build tree (holds cli/quillmar-cli.exe)
#   QM_SOURCE  the source tree (holds cmake/wine-env)
. "$QM_SOURCE/tests/wine_lib.sh"

# cli_session, wreg, cli, export_keys, export_all, same_exports
. "$QM_SOURCE/tests/cli/cli_lib.sh"
cli_session cli-test

CU='HKEY_CURRENT_USER'
LM='HKEY_LOCAL_MACHINE'
CV='Software\Microsoft\Windows\CurrentVersion'
# Every known location: root|key|value. Written out here, not taken from the program.
LOCATIONS=(
  "$CU|$CV\\Policies\\System|DisableTaskmgr"
  "$LM|$CV\\Policies\\System|DisableTaskMgr"
  "$CU|$CV\\Policies\\System|DisableRegistryTools"
  "$LM|$CV\\Policies\\System|DisableRegistryTools"
  "$CU|$CV\\Policies\\Explorer|NoRun"
  "$LM|$CV\\Policies\\Explorer|NoRun"
  "$CU|$CV\\Policies\\Explorer|NoFolderOptions"
  "$LM|$CV\\Policies\\Explorer|NoFolderOptions"
  "$CU|$CV\\Policies\\Explorer|NoToolbarsOnTaskbar"
  "$CU|$CV\\Policies\\Explorer|NoSetTaskbar"
  "$CU|$CV\\Policies\\Explorer|NoTrayContextMenu"
  "$CU|$CV\\Policies\\Explorer|NoActiveDesktop"
  "$CU|$CV\\Policies\\Explorer|NoSaveSettings"
  "$CU|$CV\\Policies\\Explorer|NoStartMenuMorePrograms"
  "$CU|$CV\\Policies\\Explorer|NoTrayItemsDisplay"
  "$CU|$CV\\Explorer|TaskbarSizeMove"
  "$LM|$CV\\Policies\\Explorer|NoToolbarsOnTaskbar"
  "$LM|$CV\\Policies\\Explorer|NoSetTaskbar"
  "$LM|$CV\\Policies\\Explorer|NoTrayContextMenu"
  "$LM|$CV\\Policies\\Explorer|NoSaveSettings"
  "$LM|$CV\\Policies\\Explorer|NoStartMenuMorePrograms"
  "$LM|$CV\\Policies\\Explorer|NoTrayItemsDisplay"
  "$CU|$CV\\Policies\\Explorer|LockTaskbar"
  "$LM|$CV\\Policies\\Explorer|LockTaskbar"
  "$CU|$CV\\Policies\\Explorer|NoClose"
  "$LM|$CV\\Policies\\Explorer|NoClose"
  "$CU|$CV\\Policies\\Explorer|NoControlPanel"
  "$LM|$CV\\Policies\\Explorer|NoControlPanel"
  "$CU|$CV\\Policies\\System|DisableCMD"
  "$CU|Software\\Policies\\Microsoft\\Windows\\System|DisableCMD"
  "$LM|Software\\Policies\\Microsoft\\Windows\\System|DisableCMD"
  "$LM|SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore|DisableSR"
  "$LM|Software\\Policies\\Microsoft\\Windows NT\\SystemRestore|DisableSR"
  "$LM|Software\\Policies\\Microsoft\\Windows NT\\SystemRestore|DisableConfig"
  "$CU|$CV\\Policies\\Uninstall|NoAddRemovePrograms"
  "$LM|$CV\\Policies\\Uninstall|NoAddRemovePrograms"
  "$CU|$CV\\Policies\\Programs|NoProgramsAndFeatures"
  "$LM|$CV\\Policies\\Programs|NoProgramsAndFeatures"
  "$CU|$CV\\Policies\\Programs|NoProgramsCPL"
  "$LM|$CV\\Policies\\Programs|NoProgramsCPL"
  "$LM|SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore|NoWindowsUpdate"
  "$LM|$CV\\Policies\\Explorer|NoWindowsUpdate"
  "$CU|$CV\\Policies\\Explorer|NoWindowsUpdate"
  "$LM|Software\\Policies\\Microsoft\\Windows\\WindowsUpdate|DisableWindowsUpdateAccess"
  "$CU|$CV\\Policies\\WindowsUpdate|DisableWindowsUpdateAccess"
  "$LM|Software\\Policies\\Microsoft\\Windows\\WindowsUpdate|SetDisableUXWUAccess"
  "$CU|$CV\\Policies\\Explorer|NoFileMenu"
  "$LM|$CV\\Policies\\Explorer|NoFileMenu"
)
# Assorted data, in turn: type|data for reg add|the bytes Windows keeps|verdict. Windows reads
# these policies as DWORDs: a DWORD decides, any other type or size "may disable". Kinds whose
# data is "-" cannot be made with reg add, which always ends a string with its terminator: they
# are planted byte for byte through a backup file, by our own writer (undo).
KINDS=(
  "REG_DWORD|1|01000000|disables"
  "REG_DWORD|0|00000000|clear"
  "REG_SZ|1|31000000|unusual"
  "REG_SZ|0|30000000|unusual"
  "REG_BINARY|0100|0100|unusual"
  "REG_EXPAND_SZ|1|31000000|unusual"
  "REG_QWORD|0|0000000000000000|unusual"
  "REG_MULTI_SZ|a\\0b|61000000620000000000|unusual"
  "REG_BINARY|0000|0000|unusual"
  "REG_SZ|-|3100|unusual"
  "REG_EXPAND_SZ|-|31003200|unusual"
  "REG_MULTI_SZ|-|6100000062000000|unusual"
  "REG_SZ|-|310032|unusual"
  "REG_BINARY|-||unusual"
  "REG_DWORD|-|0100|unusual"
  "REG_NONE|-|01|unusual"
)

# The keys whose whole contents are compared before and after.
EXPORTS=(
  "$CU\\$CV\\Policies"
  "$CU\\$CV\\Explorer"
  "$CU\\Software\\Policies"
  "$LM\\$CV\\Policies"
  "$LM\\Software\\Policies"
  "$LM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"
)

# Plant every location and, beside it, a value that is none of ours.
: >"$WORK/expected.txt"
: >"$WORK/keys.txt"
: >"$WORK/exact.txt"
n=0
for loc in "${LOCATIONS[@]}"; do
  IFS='|' read -r root key value <<<"$loc"
  IFS='|' read -r type data bytes verdict <<<"${KINDS[$((n % ${#KINDS[@]}))]}"
  n=$((n + 1))
  if [ "$data" = - ]; then
    printf '%s|%s|%s|%s|%s\n' "$root" "$key" "$value" "$type" "$bytes" >>"$WORK/exact.txt"
  else
    wreg add "$root\\$key" /v "$value" /t "$type" /d "$data" /f ||
      die "could not plant $value: $(cat "$WORK/reg.out")"
  fi
  if ! grep -qxF "$root\\$key" "$WORK/keys.txt"; then
    wreg add "$root\\$key" /v QmUnrelated /t REG_DWORD /d 7 /f || die "could not plant beside $value"
    echo "$root\\$key" >>"$WORK/keys.txt"
  fi
  # The taskbar's own lock is a preference: never a verdict against the feature.
  [ "$value" = TaskbarSizeMove ] && verdict=clear
  printf '%s|%s|%s|%s|%s|%s\n' "$root" "$key" "$value" "$type" "$bytes" "$verdict" \
    >>"$WORK/expected.txt"
done
# The exact kinds, through a backup file of our own format.
python3 - "$WORK/exact.txt" "$WORK/exact.reg" <<'PY' || die "could not write the exact kinds"
import sys
types = {"REG_NONE": 0, "REG_SZ": 1, "REG_EXPAND_SZ": 2, "REG_BINARY": 3, "REG_DWORD": 4,
         "REG_MULTI_SZ": 7}
lines = ["Windows Registry Editor Version 5.00", ""]
for row in open(sys.argv[1]):
    root, key, value, rtype, hexbytes = row.rstrip("\n").split("|")
    data = ",".join(hexbytes[i:i + 2] for i in range(0, len(hexbytes), 2))
    lines += ["[%s\\%s]" % (root, key), '"%s"=hex(%x):%s' % (value, types[rtype], data), ""]
open(sys.argv[2], "wb").write(("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le"))
PY
cli plant_exact undo exact.reg
[ "$RC" = 0 ] || die "could not plant the exact kinds: $(cat "$WORK/plant_exact.out" "$WORK/plant_exact.err")"
wreg add "$CU\\$CV\\Policies\\Explorer" /v NoDesktop /t REG_DWORD /d 1 /f
pass "planted ${#LOCATIONS[@]} known locations and their neighbours"
export_all planted

# status --json reports every location exactly.
cli status status --json
[ "$RC" = 1 ] && pass "status exits 1 with features disabled" || fail "status exited $RC"
python3 - "$WORK/status.out" "$WORK/expected.txt" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
found = {}
# The twelve features; the groups after them (the prefix has a shell of its own) are another
# script's.
twelve = [f for f in report["features"] if f["number"] <= 12]
for feature in twelve:
    for loc in feature["locations"]:
        found[(loc["root"], loc["key"].lower(), loc["value"].lower())] = (feature, loc)
problems = []
expected = [line.rstrip("\n").split("|") for line in open(sys.argv[2])]
disabled = set()
for root, key, value, rtype, hexbytes, verdict in expected:
    hit = found.get((root, key.lower(), value.lower()))
    if hit is None:
        problems.append("not reported: %s\\%s\\%s" % (root, key, value))
        continue
    feature, loc = hit
    got = (loc["exists"], loc["type"], loc["hex"], loc["verdict"], loc["disables"])
    want = (True, rtype, hexbytes, verdict, verdict == "disables")
    if got != want:
        problems.append("%s\\%s: got %r, want %r" % (key, value, got, want))
    if verdict != "clear":
        disabled.add(feature["number"])
if len(found) != len(expected):
    problems.append("%d locations reported, %d planted" % (len(found), len(expected)))
for feature in twelve:
    if feature["disabled"] != (feature["number"] in disabled):
        problems.append("feature %d disabled=%r" % (feature["number"], feature["disabled"]))
if report["exit_code"] != 1 or report["group_policy_warning"]:
    problems.append("exit_code %r, warning %r" % (report["exit_code"], report["group_policy_warning"]))
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
[ $? = 0 ] && pass "status --json reports each of the ${#LOCATIONS[@]} exactly" ||
  fail "status --json: $(cat "$WORK/check.out")"

# Text in Spanish, as UTF-8 in a file.
cli status_es status --lang es
grep -q '^ 1 Administrador de tareas: DESHABILITADO$' "$WORK/status_es.out" &&
  pass "Spanish status as UTF-8" || fail "Spanish status: $(head -c 600 "$WORK/status_es.out")"

# fix --deep with a backup clears them all and keeps the rest.
cli fix fix --deep --backup b.reg --json
[ "$RC" = 0 ] && pass "fix --deep exits 0" || fail "fix exited $RC: $(cat "$WORK/fix.err")"
python3 - "$WORK/fix.out" "${#LOCATIONS[@]}" <<'PY' >"$WORK/check.out" 2>&1
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
bad = [v for v in report["values"] if v["outcome"] != "cleared"]
print("\n".join("%s: %s" % (v["value"], v["outcome"]) for v in bad))
if len(report["values"]) != int(sys.argv[2]):
    print("%d values, %s planted" % (len(report["values"]), sys.argv[2]))
if not report["backup"].endswith("\\b.reg") or ":" not in report["backup"]:
    print("backup named %r, not by its absolute path" % report["backup"])
sys.exit(1 if bad or len(report["values"]) != int(sys.argv[2]) or
         not report["backup"].endswith("\\b.reg") else 0)
PY
[ $? = 0 ] && pass "every value reported cleared" || fail "fix outcomes: $(cat "$WORK/check.out")"
cli after_fix status --json
[ "$RC" = 0 ] && pass "status exits 0 after the fix" || fail "status after fix exited $RC"
left=$(python3 -c '
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
print(sum(l["exists"] for f in report["features"] if f["number"] <= 12 for l in f["locations"]))
' "$WORK/after_fix.out")
[ "$left" = 0 ] && pass "no known location is left" || fail "$left known locations are left"
# Compared key by key with what was planted: exactly the known values are gone.
export_all cleared
python3 - "$WORK/planted" "$WORK/cleared" "$WORK/expected.txt" ${#EXPORTS[@]} \
  >"$WORK/check.out" 2>&1 <<'PY'
import sys
from reg_export import export_files, folded
planted_dir, cleared_dir, expected, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
planted = folded(export_files(planted_dir, count))
cleared = folded(export_files(cleared_dir, count))
known = 0
for line in open(expected):
    root, key, value = line.split("|")[:3]
    del planted[("%s\\%s" % (root, key)).lower()][value.lower()]
    known += 1
# A key left without values is not in an export.
planted = {key: named for key, named in planted.items() if named}
unrelated = sum(1 for values in planted.values() for name in values if name == "qmunrelated")
if planted != cleared:
    for k in sorted(set(planted) | set(cleared)):
        if planted.get(k) != cleared.get(k):
            print("%s: expected %r, found %r" % (k, planted.get(k), cleared.get(k)))
    sys.exit(1)
print("%d known values gone, %d unrelated kept" % (known, unrelated))
PY
[ $? = 0 ] && pass "the known values are gone and nothing else changed ($(cat "$WORK/check.out"))" ||
  fail "after the fix: $(head -c 2000 "$WORK/check.out")"

# The backup is the editor's format: UTF-16LE with a byte-order mark, CRLF.
# (No pipe into grep -q here: under pipefail, the writer killed by SIGPIPE when grep has seen
# enough fails the whole line now and then.)
iconv -f UTF-16LE -t UTF-8 "$WORK/b.reg" >"$WORK/b.txt" 2>/dev/null
[ "$(head -c 2 "$WORK/b.reg" | od -An -tx1 | tr -d ' ')" = fffe ] &&
  [ "$(head -n 1 "$WORK/b.txt")" = $'\xef\xbb\xbfWindows Registry Editor Version 5.00\r' ] &&
  pass "the backup is UTF-16LE with the version 5.00 header" ||
  fail "the backup's header: $(head -c 80 "$WORK/b.reg" | od -c | head -3)"

# undo restores every byte.
cli undo undo b.reg
[ "$RC" = 0 ] && pass "undo exits 0" || fail "undo exited $RC: $(cat "$WORK/undo.err")"
export_all undone
same_exports planted undone && pass "undo restores every value byte for byte" ||
  fail "reg export differs after undo (see $WORK/planted and $WORK/undone)"

# The registry editor imports the same backup to the same values, except that it ends an
# unterminated or odd-length string with a terminator, as Windows' does.
cli fix_again fix --deep --no-backup
[ "$RC" = 0 ] || fail "the second fix exited $RC"
timeout 60 "$QM_WINE_TOOLS" regedit /s "$WORK/b.reg" >"$WORK/regedit.out" 2>&1 ||
  fail "regedit /s failed: $(cat "$WORK/regedit.out")"
export_all imported
python3 - "$WORK/planted" "$WORK/imported" "$WORK/exact.txt" ${#EXPORTS[@]} \
  >"$WORK/check.out" 2>&1 <<'PY'
import sys
from reg_export import export_files, folded
def hexbytes(data):
    if data.startswith('"'):  # a terminated REG_SZ, exported as text
        text = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        return (text.encode("utf-16-le") + b"\0\0").hex()
    return data.split(":", 1)[1].replace("\\", "").replace(",", "").replace(" ", "")
planted_dir, imported_dir, exact, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
planted = folded(export_files(planted_dir, count))
imported = folded(export_files(imported_dir, count))
strings = {}
for row in open(exact):
    root, key, value, rtype, hexdata = row.rstrip("\n").split("|")
    if rtype in ("REG_SZ", "REG_EXPAND_SZ", "REG_MULTI_SZ"):
        strings[("%s\\%s" % (root, key)).lower(), value.lower()] = hexdata
bad = []
for k in sorted(set(planted) | set(imported)):
    for v in sorted(set(planted.get(k, {})) | set(imported.get(k, {}))):
        a, b = planted.get(k, {}).get(v), imported.get(k, {}).get(v)
        if a == b:
            continue
        want = strings.get((k, v))
        # The editor's terminator: the string's whole characters come back, then a zero. (The
        # export shows an unterminated REG_SZ as "", so only the import's side is compared.)
        whole = want[:len(want) // 4 * 4] if want is not None else None
        if whole is not None and b is not None and hexbytes(b).startswith(whole) and \
                hexbytes(b).endswith("0000") and len(hexbytes(b)) <= len(whole) + 8:
            continue
        bad.append("%s\\%s: planted %r, imported %r" % (k, v, a, b))
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
[ $? = 0 ] && pass "regedit /s imports the backup to the same values, terminators added" ||
  fail "after regedit /s: $(head -c 1500 "$WORK/check.out")"

# A foreign file is refused before anything changes.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s\\%s\\Policies\\System]\r\n"DisableTaskmgr"=dword:00000000\r\n\r\n[%s\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"x"="evil.exe"\r\n' \
  "$CU" "$CV" "$CU" | iconv -f UTF-8 -t UTF-16 >"$WORK/foreign.reg"
cli foreign undo foreign.reg
export_all after_foreign
[ "$RC" = 2 ] && grep -q 'not one of the known locations' "$WORK/foreign.err" &&
  same_exports imported after_foreign && pass "a foreign file is refused and nothing changes" ||
  fail "foreign file: exit $RC, $(cat "$WORK/foreign.err")"

# Without --backup the backup goes to a new dated file in Documents, its path printed.
cli default_backup fix taskmgr
path=$(sed -n 's/^Backup: //p' "$WORK/default_backup.out" | tr -d '\r')
timeout 30 "$QM_WINE" winepath -u "$path" >"$WORK/winepath.out" 2>/dev/null
unix=$(head -1 "$WORK/winepath.out")
case "$path" in
  *\\Documents\\quillmar-backup-20[0-9][0-9][01][0-9][0-3][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].reg)
    [ -f "$unix" ] && pass "default backup in Documents: $path" || fail "no file at $unix" ;;
  *) fail "default backup path: '$path' ($(cat "$WORK/default_backup.out" "$WORK/default_backup.err"))" ;;
esac

# A value at the registry's advised limit: the backup of 1 MiB of binary data is thousands of
# continued lines, read back in a moment (it took minutes when each line copied all before it),
# and undo writes it back byte for byte: fix backs up only what undo takes back.
python3 - "$WORK/big_plant.reg" "$CU\\$CV\\Policies\\System" <<'PY' || die "could not write big_plant.reg"
import sys
data = bytes((i * 31 + (i >> 9)) & 0xFF for i in range(1 << 20))
hexdata = ",".join("%02x" % b for b in data)
lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % sys.argv[2]]
body = '"DisableTaskmgr"=hex:' + hexdata
chunks = [body[i:i + 75] for i in range(0, len(body), 75)]
lines.append("\\\r\n  ".join(chunks))
open(sys.argv[1], "wb").write(("\ufeff" + "\r\n".join(lines) + "\r\n\r\n").encode("utf-16-le"))
PY
timeout 120 "$QM_WINE_TOOLS" regedit /s "$WORK/big_plant.reg" >"$WORK/regedit_big.out" 2>&1 ||
  fail "regedit /s of 1 MB: $(cat "$WORK/regedit_big.out")"
export_all before_big_fix
cli big_fix fix taskmgr --backup big.reg
big_size=$(stat -c %s "$WORK/big.reg" 2>/dev/null || echo 0)
# (Exit 1: the machine-wide copies of Task Manager's value, which a fix without --deep leaves.)
{ [ "$RC" = 0 ] || [ "$RC" = 1 ]; } && [ "$big_size" -gt 6000000 ] &&
  pass "fix backs up a 1 MB value ($big_size bytes)" ||
  fail "fix of a 1 MB value: exit $RC, backup $big_size bytes, $(cat "$WORK/big_fix.err")"
cli big_undo undo big.reg
export_all after_big_undo
[ "$RC" = 0 ] && same_exports before_big_fix after_big_undo &&
  pass "undo reads the 1 MB backup in time and writes it back byte for byte" ||
  fail "undo of a 1 MB value: exit $RC, $(cat "$WORK/big_undo.err")"

# A technician's log that has grown past 16 MiB: the fix still runs, and its lines go after the
# last byte, the 17 MB before them as they were.
python3 - "$WORK/big.log" <<'PY' || die "could not write big.log"
import sys
line = b"2020-01-01 00:00:00 | PC | someone | an earlier change | 1 -> (none) | cleared\r\n"
with open(sys.argv[1], "wb") as log:
    log.write(line * (17 * 1000 * 1000 // len(line) + 1))
PY
cp "$WORK/big.log" "$WORK/big_before.log"
log_size=$(stat -c %s "$WORK/big.log")
wreg add "$CU\\$CV\\Policies\\System" /v DisableTaskmgr /t REG_DWORD /d 1 /f ||
  die "could not plant for the log: $(cat "$WORK/reg.out")"
cli big_log fix taskmgr --no-backup --log big.log
tail -c +$((log_size + 1)) "$WORK/big.log" | tr -d '\r' >"$WORK/big_log_tail.txt"
# (Exit 1: the machine-wide copies of Task Manager's value, which a fix without --deep leaves.)
{ [ "$RC" = 0 ] || [ "$RC" = 1 ]; } && [ "$log_size" -gt 17000000 ] &&
  cmp -s -n "$log_size" "$WORK/big_before.log" "$WORK/big.log" &&
  grep -qi 'Policies\\System\\DisableTaskmgr | REG_DWORD 1 -> .* | cleared$' \
    "$WORK/big_log_tail.txt" &&
  pass "a log of $log_size bytes keeps them and gets the fix's lines after them" ||
  fail "fix --log with a 17 MB log: exit $RC, $(cat "$WORK/big_log.err"), appended: $(head -c 600 "$WORK/big_log_tail.txt")"

# Windows Security names a path it leaves out by a value whose name is the path: listed and
# counted by status exclusions, deleted by fix exclusions (by its name, not as a key C: and a
# value evil), backed up with the registry editor's escapes, and put back by undo.
EXCLUDED="$LM\\Software\\Policies\\Microsoft\\Windows Defender\\Exclusions\\Paths"
wreg add "$EXCLUDED" /v 'C:\evil' /t REG_DWORD /d 0 /f ||
  die "could not plant the exclusion: $(cat "$WORK/reg.out")"
wreg add "$EXCLUDED\\C:" /v evil /t REG_DWORD /d 7 /f || die "could not plant beside the exclusion"
cli excl_status status exclusions
[ "$RC" = 1 ] && grep -qF 'Exclusions\Paths\C:\evil' "$WORK/excl_status.out" &&
  pass "status exclusions lists a path's exclusion and exits 1" ||
  fail "status exclusions: exit $RC, $(cat "$WORK/excl_status.out" "$WORK/excl_status.err")"
cli excl_fix fix exclusions --backup excl.reg
iconv -f UTF-16LE -t UTF-8 "$WORK/excl.reg" 2>/dev/null | tr -d '\r' >"$WORK/excl.txt"
wreg query "$EXCLUDED" /v 'C:\evil' && gone=no || gone=yes
wreg query "$EXCLUDED\\C:" /v evil && kept=yes || kept=no
[ "$RC" = 0 ] && [ "$gone" = yes ] && [ "$kept" = yes ] &&
  grep -qxF '"C:\\evil"=dword:00000000' "$WORK/excl.txt" &&
  pass "fix exclusions deletes it alone and backs it up as \"C:\\\\evil\"" ||
  fail "fix exclusions: exit $RC, gone $gone, neighbour kept $kept, backup: $(cat "$WORK/excl.txt")"
cli excl_after status exclusions
[ "$RC" = 0 ] && pass "status exclusions exits 0 once it is gone" ||
  fail "status exclusions after the fix: exit $RC, $(cat "$WORK/excl_after.out")"
cli excl_undo undo excl.reg
wreg query "$EXCLUDED" /v 'C:\evil'
[ "$RC" = 0 ] && grep -q 'REG_DWORD *0x0' "$WORK/reg.out" && pass "undo puts the exclusion back" ||
  fail "undo of the exclusion: exit $RC, $(cat "$WORK/excl_undo.out" "$WORK/reg.out")"

cli version --version
[ "$(tr -d '\r' <"$WORK/version.out")" = "quillmar-cli 1.00" ] && pass "--version" ||
  fail "--version said $(cat "$WORK/version.out")"

# A console program that imports only DLLs Windows always takes from System32.
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || objdump=i686-w64-mingw32-objdump
if command -v "$objdump" >/dev/null; then
  "$objdump" -p "$CLI" >"$WORK/pe.txt"
  grep -q 'Subsystem.*0003' "$WORK/pe.txt" && pass "console subsystem" || fail "not a console program"
  dlls=$(sed -n 's/.*DLL Name: //p' "$WORK/pe.txt" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  other=$(echo "$dlls" | tr ' ' '\n' | grep -v -x -E 'kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|msvcrt.dll|comdlg32.dll|shlwapi.dll|' || true)
  [ -z "$other" ] && pass "imports only known DLLs: $dlls" || fail "imports $other"
fi

finish "$WORK"
