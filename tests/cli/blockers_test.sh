#!/usr/bin/env bash
# quillmar-cli.exe against what else keeps features blocked, in the real registry and files of a
# throwaway Wine prefix: a debugger for taskmgr.exe in both registry views, a DisallowRun list
# naming regedit.exe and another program, RestrictRun listing regedit.exe, a hijacked exefile
# command, a per-user .exe override, .bat files opening in Notepad (hardening, blocking nothing),
# and the machine's local Group Policy file setting DisableTaskMgr beside two settings of
# others. status --json must report each exactly (RestrictRun never for Explorer's own features,
# the .bat command as not blocking); fix --deep clear exactly the blockers (reg export before and
# after) and take exactly that entry out of the file (byte for byte); undo put everything back;
# a value and a debugger written back while fix waits make it exit 3, a DWORD 0 does not; and
# fix associations resets the .bat command.
# Wine 8 links the two registry views' Image File Execution Options keys (one debugger, reported
# once with its twin) but does not honour a Debugger value: the program starts as it is, so
# this cannot show the program starting again after the fix.
#   QM_BUILD   the cross build tree (holds cli/quillmar-cli.exe)
#   QM_SOURCE  the source tree (holds cmake/wine-env)
. "$QM_SOURCE/tests/wine_lib.sh"
# cli_session, wreg, cli, export_keys, export_all, same_exports
. "$QM_SOURCE/tests/cli/cli_lib.sh"
cli_session blockers-test

IFEO='SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
IFEO32='SOFTWARE\WOW6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
EXPLORER='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer'
SYSTEM='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Policies\System'
# The keys whose whole contents are compared before and after.
EXPORTS=(
  "HKEY_LOCAL_MACHINE\\$IFEO\\taskmgr.exe"
  "HKEY_LOCAL_MACHINE\\$IFEO32\\taskmgr.exe"
  "$EXPLORER"
  "HKEY_LOCAL_MACHINE\\Software\\Classes\\exefile\\shell\\open\\command"
  "HKEY_LOCAL_MACHINE\\Software\\Classes\\batfile\\shell\\open\\command"
  "HKEY_CURRENT_USER\\Software\\Classes\\.exe"
  "$SYSTEM"
)
# compare_exports BEFORE AFTER CHANGES: the exports' values, key by key, must differ exactly by
# CHANGES, lines "key|value|data" (data as the export writes it; "-" for a value that is gone).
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

# Windows' own exefile command as this prefix has it, before anything is planted.
wreg export 'HKEY_LOCAL_MACHINE\Software\Classes\exefile\shell\open\command' \
  "$WORK/pristine.reg" /y || die "no exefile command in the prefix: $(cat "$WORK/reg.out")"

# Everything planted through one import: cheaper than a reg add each.
python3 - "$WORK/plant.reg" <<PY || die "could not write plant.reg"
import sys
lines = r'''Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\$IFEO\\taskmgr.exe]
"Debugger"="hijack.exe /quiet"
"GlobalFlag"=dword:00000000

[HKEY_LOCAL_MACHINE\\$IFEO32\\taskmgr.exe]
"Debugger"="hijack.exe /quiet"

[$EXPLORER]
"DisallowRun"=dword:00000001
"RestrictRun"=dword:00000001
"NoDesktop"=dword:00000001

[$EXPLORER\\DisallowRun]
"1"="regedit.exe"
"2"="game.exe"

[$EXPLORER\\RestrictRun]
"1"="C:\\\\Windows\\\\regedit.exe"

[HKEY_LOCAL_MACHINE\\Software\\Classes\\exefile\\shell\\open\\command]
@="hijack.exe \\"%1\\" %*"

[HKEY_LOCAL_MACHINE\\Software\\Classes\\batfile\\shell\\open\\command]
@="notepad.exe \\"%1\\""

[HKEY_CURRENT_USER\\Software\\Classes\\.exe]
@="virfile"
"Content Type"="application/x-unrelated"

[$SYSTEM]
"DisableTaskMgr"=dword:00000001
"EnableLUA"=dword:00000000
'''
open(sys.argv[1], "wb").write(("\ufeff" + lines.replace("\n", "\r\n")).encode("utf-16-le"))
PY
timeout 60 "$QM_WINE_TOOLS" regedit /s "$WORK/plant.reg" >"$WORK/regedit.out" 2>&1 ||
  die "regedit /s plant.reg: $(cat "$WORK/regedit.out")"

# The machine's local Group Policy file: two settings of others around Task Manager's.
POL="$WINEPREFIX/drive_c/windows/system32/GroupPolicy/Machine/Registry.pol"
mkdir -p "$(dirname "$POL")"
python3 - "$POL" "$WORK/pol_expected" <<'PY' || die "could not write Registry.pol"
import struct, sys
def entry(key, value, rtype, data):
    s = lambda t: (t + "\0").encode("utf-16-le")
    sep = lambda c: c.encode("utf-16-le")
    return (sep("[") + s(key) + sep(";") + s(value) + sep(";") + struct.pack("<I", rtype) +
            sep(";") + struct.pack("<I", len(data)) + sep(";") + data + sep("]"))
head = b"PReg" + struct.pack("<I", 1)
edge = entry(r"Software\Policies\Microsoft\Edge", "HomepageLocation", 1,
             "about:blank\0".encode("utf-16-le"))
ours = entry(r"Software\Microsoft\Windows\CurrentVersion\Policies\System", "DisableTaskMgr", 4,
             struct.pack("<I", 1))
lua = entry(r"Software\Microsoft\Windows\CurrentVersion\Policies\System", "EnableLUA", 4,
            struct.pack("<I", 0))
open(sys.argv[1], "wb").write(head + edge + ours + lua)
open(sys.argv[2], "wb").write(head + edge + lua)
print(len(head + edge), file=open(sys.argv[2] + ".offset", "w"))
PY
cp "$POL" "$WORK/pol_original"
export_all planted
pass "planted the blockers and the Group Policy file"

# status --json reports each exactly, once.
cli status status --json
[ "$RC" = 1 ] && pass "status exits 1" || fail "status exited $RC: $(cat "$WORK/status.err")"
python3 - "$WORK/status.out" "$(cat "$WORK/pol_expected.offset")" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
ALL = list(range(1, 13))
LM, CU = "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"
IFEO = r"SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\taskmgr.exe"
IFEO32 = r"SOFTWARE\WOW6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\taskmgr.exe"
EXP = CU + r"\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer"
# kind, name, features, action, detail, type, data, twin
expected = [
    ("debugger", LM + "\\" + IFEO + r"\Debugger", [1], "delete", "hijack.exe /quiet", "REG_SZ",
     "hijack.exe /quiet", LM + "\\" + IFEO32 + r"\Debugger"),
    ("disallow_run", EXP + r"\DisallowRun\1", [2], "delete", "regedit.exe", "REG_SZ",
     "regedit.exe", None),
    # Run, Folder Options, the taskbar and the File menu are Explorer itself: never blocked by it.
    ("restrict_run", EXP + r"\RestrictRun", [1, 6, 7, 8, 9, 10, 11], "delete", "regedit.exe",
     "REG_DWORD", 1, None),
    ("association", LM + r"\Software\Classes\exefile\shell\open\command" + "\\", ALL,
     "write_windows_value", 'hijack.exe "%1" %*', "REG_SZ", 'hijack.exe "%1" %*', None),
    ("user_association", CU + r"\Software\Classes\.exe" + "\\", ALL, "delete", "virfile", "REG_SZ",
     "virfile", None),
]
problems = []
seen = {}
for feature in report["features"]:
    for b in feature["blockers"]:
        got = (b["kind"], b["name"], tuple(b["features"]), b["action"], b["detail"], b["type"],
               b["data"], b["twin"])
        seen.setdefault(got, set()).add(feature["number"])
for want in expected:
    want = (want[0], want[1], tuple(want[2]), want[3], want[4], want[5], want[6], want[7])
    if want not in seen:
        problems.append("not reported: %r" % (want,))
    elif seen[want] != set(want[2]):
        problems.append("%s under features %r" % (want[1], sorted(seen[want])))
for got in seen:
    if got[1] not in [w[1] for w in expected]:
        problems.append("reported besides: %r" % (got,))
# The twelve features; EnableLUA's entry is the uac group's, another script's.
entries = [(f["number"], e) for f in report["features"] if f["number"] <= 12
           for e in f["group_policy_entries"]]
want_entry = {"which": "Machine", "applies_to": "machine", "root": LM,
              "key": r"Software\Microsoft\Windows\CurrentVersion\Policies\System",
              "value": "DisableTaskMgr", "type": "REG_DWORD", "data": 1, "hex": "01000000",
              "offset": int(sys.argv[2]), "features": [1], "disables": True, "user": None}
if len(entries) != 1 or entries[0][0] != 1:
    problems.append("Group Policy entries: %r" % entries)
else:
    e = dict(entries[0][1])
    path = e.pop("file")
    if path.lower() != r"c:\windows\system32\grouppolicy\machine\registry.pol":
        problems.append("the file named %r" % path)
    if e != want_entry:
        problems.append("entry %r" % e)
files = report["group_policy_files"]
if [(f["which"], f["exists"], f["error"]) for f in files][:2] != [("Machine", True, None),
                                                                   ("User", False, None)]:
    problems.append("files %r" % files)
for feature in report["features"][:12]:
    if not feature["disabled"]:
        problems.append("feature %d not disabled" % feature["number"])
# Changed, blocking nothing: the .bat command, and the DisallowRun entry of another program.
bat = LM + r"\Software\Classes\batfile\shell\open\command" + "\\"
not_blocking = sorted((b["kind"], b["name"], tuple(b["features"]), b["action"], b["detail"])
                      for b in report["not_blocking"])
want_not_blocking = sorted([("association", bat, (), "keep", 'notepad.exe "%1"'),
                            ("disallow_run", EXP + r"\DisallowRun\2", (), "keep", "game.exe")])
if not_blocking != want_not_blocking:
    problems.append("not blocking: %r" % not_blocking)
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
[ $? = 0 ] && pass "status --json reports each blocker and the file's entry exactly" ||
  fail "status --json: $(cat "$WORK/check.out")"
cli status_text status --verbose
grep -q 'DisallowRun entry: .*\\DisallowRun\\2 = REG_SZ "game.exe" - kept' "$WORK/status_text.out" &&
  grep -q 'batfile\\shell\\open\\command\\ = REG_SZ "notepad.exe \\"%1\\"" - changed, not blocking a feature' "$WORK/status_text.out" &&
  grep -qi 'DisableTaskMgr = REG_DWORD 1: set by the local Group Policy file C:\\windows\\system32\\GroupPolicy\\Machine\\Registry.pol' "$WORK/status_text.out" &&
  pass "status text: the other program's entry kept, the .bat command not blocking, the file's entry named with its file" ||
  fail "status text: $(cat "$WORK/status_text.out")"

# fix --deep clears exactly those, copies the file, and takes out exactly its entry.
cli fix fix --deep --backup b.reg --settle 0 --json
[ "$RC" = 0 ] && pass "fix --deep exits 0" || fail "fix exited $RC: $(cat "$WORK/fix.out" "$WORK/fix.err")"
export_all fixed
pristine_command=$(python3 -c '
import sys
for line in open(sys.argv[1], encoding="utf-16").read().splitlines():
    if line.startswith("@="): print(line[2:])' "$WORK/pristine.reg")
compare_exports planted fixed "$(cat <<EOF2
hkey_local_machine\\$IFEO\\taskmgr.exe|debugger|-
hkey_local_machine\\$IFEO32\\taskmgr.exe|debugger|-
$EXPLORER\\DisallowRun|1|-
$EXPLORER|restrictrun|-
HKEY_LOCAL_MACHINE\\Software\\Classes\\exefile\\shell\\open\\command|@|$pristine_command
HKEY_CURRENT_USER\\Software\\Classes\\.exe|@|-
$SYSTEM|disabletaskmgr|-
EOF2
)" >"$WORK/check.out" 2>&1 &&
  pass "fix --deep cleared exactly the blockers, kept the rest, put back Windows' command ($pristine_command)" ||
  fail "after fix --deep: $(cat "$WORK/check.out")"
cmp -s "$POL" "$WORK/pol_expected" && pass "Registry.pol is the original less Task Manager's entry, byte for byte" ||
  fail "Registry.pol after the fix: $(od -An -tx1 "$POL" | head -5)"
cmp -s "$WORK/b.Machine.Registry.pol" "$WORK/pol_original" &&
  pass "the original Registry.pol copied beside the backup" || fail "no exact copy b.Machine.Registry.pol"
iconv -f UTF-16LE -t UTF-8 "$WORK/b.reg" >"$WORK/b.txt" 2>/dev/null
grep -qi '^; Group Policy file | Machine | b.Machine.Registry.pol | C:\\windows\\system32\\GroupPolicy\\Machine\\Registry.pol' "$WORK/b.txt" &&
  pass "the backup records the copy" || fail "the backup's header: $(head -5 "$WORK/b.txt")"

# undo puts everything back: the registry (reg export) and the file (byte for byte).
cli undo undo b.reg
[ "$RC" = 0 ] && pass "undo exits 0" || fail "undo exited $RC: $(cat "$WORK/undo.out" "$WORK/undo.err")"
export_all undone
compare_exports planted undone "" >"$WORK/check.out" 2>&1 && pass "undo restores every value" ||
  fail "after undo: $(cat "$WORK/check.out")"
cmp -s "$POL" "$WORK/pol_original" && pass "undo restores Registry.pol byte for byte" ||
  fail "Registry.pol after undo differs"

# settle_check NAME EXPECTED_EXIT WANT: fix taskmgr --deep --settle 3 while a program writes
# back, every half second, the reg add lines of $WRITES; WANT is a Python expression of
# `back`, the (value name or blocker kind, likely writers) of each record that came back,
# letters in lower case.
settle_check() {
  local name=$1 want_rc=$2 want=$3 writer line
  (while :; do
    while IFS= read -r line; do
      eval "timeout 30 \"\$QM_WINE\" reg add $line /f" >/dev/null 2>&1
    done <<<"$WRITES"
    sleep 0.5
  done) &
  writer=$!
  sleep 2
  cli "$name" fix taskmgr --deep --backup "$name.reg" --settle 3 --json
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  python3 - "$WORK/$name.out" "$want" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
back = sorted([(v["value"].lower(), v["likely_writers"].lower()) for v in report["values"]
               if v["came_back"]] +
              [(b["kind"], b["likely_writers"].lower()) for b in report["blockers"]
               if b["came_back"]])
print(report["exit_code"], report["came_back"], back)
sys.exit(0 if report["came_back"] == len(back) and eval(sys.argv[2]) else 1)
PY
  local checked=$?
  [ "$RC" = "$want_rc" ] && [ "$checked" = 0 ] &&
    pass "$name: fix exits $RC ($(cat "$WORK/check.out"))" ||
    fail "$name: exit $RC, $(cat "$WORK/check.out" "$WORK/$name.err")"
}

# A program that writes the value and the debugger back while fix waits: exit 3, the value named
# with the file that set it before the fix, the debugger with the program.
WRITES="'$SYSTEM' /v DisableTaskMgr /t REG_DWORD /d 1
'HKEY_LOCAL_MACHINE\\$IFEO\\taskmgr.exe' /v Debugger /t REG_SZ /d hijack.exe"
settle_check written_back 3 "back == [
    ('debugger', 'a program still running'),
    ('disabletaskmgr', r'the local group policy file c:\\windows\\system32\\grouppolicy\\machine'
     r'\\registry.pol, a program still running')]"

# The same value written back as a DWORD 0 disables nothing: nothing came back, exit 0.
WRITES="'$SYSTEM' /v DisableTaskMgr /t REG_DWORD /d 0"
settle_check zero_written_back 0 "back == []"

# The associations asked for by name: the .bat command (and only what is changed) goes back to
# Windows' own value; nothing else is touched.
export_all before_associations
cli associations fix associations --backup b4.reg --settle 0
[ "$RC" = 0 ] && pass "fix associations exits 0" ||
  fail "fix associations exited $RC: $(cat "$WORK/associations.out" "$WORK/associations.err")"
export_all after_associations
compare_exports before_associations after_associations "$(cat <<EOF2
HKEY_LOCAL_MACHINE\\Software\\Classes\\batfile\\shell\\open\\command|@|"\\"%1\\" %*"
EOF2
)" >"$WORK/check.out" 2>&1 &&
  pass "fix associations put back only the .bat command" ||
  fail "after fix associations: $(cat "$WORK/check.out")"


# ---- The local Group Policy files for administrators and for everyone else -----------------
# Wine's one user is an administrator: the file for every administrator
# (GroupPolicyUsers\S-1-5-32-544) applies to them and is reported with them; the one for everyone
# else (S-1-5-32-545) does not, and is neither reported nor touched. fix --deep takes Task
# Manager's entry out of the administrators' file and leaves it hidden, system and read-only
# (Wine lets MoveFileExW replace a read-only file, so only that the attributes stay shows here,
# not that the tool takes read-only off first; the file's owner and permissions only Windows
# shows); undo puts it back byte for byte.
GPU="$WINEPREFIX/drive_c/windows/system32/GroupPolicyUsers"
mkdir -p "$GPU/S-1-5-32-544/User" "$GPU/S-1-5-32-545/User"
python3 - "$GPU" "$WORK/admins_expected" <<'PY' || die "could not write the groups' Registry.pol"
import struct, sys
def entry(key, value, rtype, data):
    s = lambda t: (t + "\0").encode("utf-16-le")
    sep = lambda c: c.encode("utf-16-le")
    return (sep("[") + s(key) + sep(";") + s(value) + sep(";") + struct.pack("<I", rtype) +
            sep(";") + struct.pack("<I", len(data)) + sep(";") + data + sep("]"))
head = b"PReg" + struct.pack("<I", 1)
taskmgr = entry(r"Software\Microsoft\Windows\CurrentVersion\Policies\System", "DisableTaskMgr",
                4, struct.pack("<I", 1))
other = entry(r"Software\Policies\Vendor", "Setting", 4, struct.pack("<I", 7))
open(sys.argv[1] + "/S-1-5-32-544/User/Registry.pol", "wb").write(head + other + taskmgr)
open(sys.argv[1] + "/S-1-5-32-545/User/Registry.pol", "wb").write(head + taskmgr)
open(sys.argv[2], "wb").write(head + other)
PY
ADMINS='C:\windows\system32\GroupPolicyUsers\S-1-5-32-544\User\Registry.pol'
cp "$GPU/S-1-5-32-544/User/Registry.pol" "$WORK/admins_original"
cp "$GPU/S-1-5-32-545/User/Registry.pol" "$WORK/others_original"
# attributes: the letters "attrib" shows for the administrators' file (e.g. "SHR").
attributes() {
  timeout 60 "$QM_WINE" cmd /c attrib "$ADMINS" >"$WORK/attrib.out" 2>&1
  tr -d '\r' <"$WORK/attrib.out" | head -1 | cut -c1-12 | tr -dc 'SHR'
}
# Wine's attrib takes one change a call.
for flag in +h +s +r; do timeout 60 "$QM_WINE" cmd /c attrib "$flag" "$ADMINS" >"$WORK/attrib_set.out" 2>&1; done
marked=$(attributes)
[ "$marked" = SHR ] || echo "Wine shows the administrators' file as \"$marked\", not SHR: the attributes are compared as they are"

cli groups status --json
python3 - "$WORK/groups.out" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
got = sorted((e["which"], e["applies_to"], e["value"], e["disables"], (e["user"] or {}).get("hive"))
             for f in report["features"][:12] for e in f["group_policy_entries"])
files = sorted((f["which"], f["applies_to"]) for f in report["group_policy_files"])
ok = (got == [("S-1-5-32-544", "administrators", "DisableTaskMgr", True, "loaded")] and
      ("S-1-5-32-545", "non_administrators") not in files and report["exit_code"] == 1)
print(got, files, report["exit_code"])
sys.exit(0 if ok else 1)
PY
[ $? = 0 ] && pass "status: the administrators' file reported with the user, the other one not" ||
  fail "status, the groups' files: $(cat "$WORK/check.out" "$WORK/groups.err")"

cli groups_fix fix taskmgr --deep --backup g.reg --settle 0
after_fix=$(attributes)
[ "$RC" = 0 ] && cmp -s "$GPU/S-1-5-32-544/User/Registry.pol" "$WORK/admins_expected" &&
  cmp -s "$WORK/g.S-1-5-32-544.Registry.pol" "$WORK/admins_original" &&
  cmp -s "$GPU/S-1-5-32-545/User/Registry.pol" "$WORK/others_original" && [ "$after_fix" = "$marked" ] &&
  pass "fix --deep: Task Manager's entry out of the administrators' file ($after_fix kept), the other file untouched" ||
  fail "fix, the groups' files: exit $RC, attributes $after_fix (were $marked): $(cat "$WORK/groups_fix.out" "$WORK/groups_fix.err")"
cli groups_undo undo g.reg
[ "$RC" = 0 ] && cmp -s "$GPU/S-1-5-32-544/User/Registry.pol" "$WORK/admins_original" &&
  [ "$(attributes)" = "$marked" ] &&
  pass "undo puts the administrators' file back, attributes and all" ||
  fail "undo, the groups' files: exit $RC: $(cat "$WORK/groups_undo.out" "$WORK/groups_undo.err")"
# ---- end of the groups' files -----------------------------------------------------------------

finish "$WORK"
