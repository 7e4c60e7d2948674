#!/usr/bin/env bash
# quillmar-cli.exe --user against every person of a made-up PC, in a throwaway Wine prefix:
# ProfileList entries for three people, two of them signed in (their hives at HKEY_USERS\<SID>)
# and one whose registry is only the NTUSER.DAT in their profile folder; policy values planted in
# their hives and in HKLM beside values that are none of ours. status --user all --json must
# report each user's values exactly, fix --user all --deep clear them and keep the rest, undo
# give each value back to its own user, and the file user's hive must be unloaded after every
# run.
#   QM_BUILD   the cross build tree (holds cli/quillmar-cli.exe and tests/qm_save_hive.exe)
#   QM_SOURCE  the source tree
#
# Wine keeps the changes made to a hive loaded with RegLoadKey in memory only: unloading drops
# them, where Windows writes them to the file. So the file user's hive is read, as loaded, while
# fix waits to look again (--settle); what reaches NTUSER.DAT itself only Windows can show.
. "$QM_SOURCE/tests/wine_lib.sh"

SAVE_HIVE="$QM_BUILD/tests/qm_save_hive.exe"
[ -f "$SAVE_HIVE" ] || die "$SAVE_HIVE is not built"

# cli_session, wreg, cli, export_keys, export_all, same_exports
. "$QM_SOURCE/tests/cli/cli_lib.sh"
cli_session users-test
# hive NAME ARGS...: the hive helper, its messages in NAME.out.
hive() {
  local name=$1
  shift
  timeout 60 "$QM_WINE" "$SAVE_HIVE" "$@" >"$WORK/$name.out" 2>&1
}

ANA=S-1-5-21-1111-2222-3333-1001
BEN=S-1-5-21-1111-2222-3333-1002
CAROL=S-1-5-21-1111-2222-3333-1003
PROFILES='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList'
CV='Software\Microsoft\Windows\CurrentVersion'
# The private name the tool loads a profile's hive under.
CAROL_LOADED="HKEY_USERS\\Quillmar-$CAROL"

# What is planted: whose|key|value|type|.reg data|the bytes Windows keeps|the verdict, "-" for a
# value that is none of ours. "me" is the account Wine runs the tool as. Verdicts as Windows reads
# these policies: a DWORD other than 0 disables, a DWORD 0 is clear, any other type "unusual".
PLANT=(
  "ana|$CV\\Policies\\System|DisableTaskmgr|REG_DWORD|dword:00000001|01000000|disables"
  "ana|$CV\\Policies\\Explorer|NoRun|REG_DWORD|dword:00000002|02000000|disables"
  "ana|Software\\Policies\\Microsoft\\Windows\\System|DisableCMD|REG_SZ|\"1\"|31000000|unusual"
  "ana|$CV\\Policies\\Explorer|QmUnrelated|REG_DWORD|dword:00000007|07000000|-"
  "ana|$CV\\Policies\\System|QmKeep|REG_SZ|\"ana\"|61006e0061000000|-"
  "ben|$CV\\Policies\\Explorer|NoControlPanel|REG_DWORD|dword:00000001|01000000|disables"
  "ben|$CV\\Policies\\Uninstall|NoAddRemovePrograms|REG_BINARY|hex:01,00|0100|unusual"
  "ben|$CV\\Policies\\Explorer|NoClose|REG_DWORD|dword:00000000|00000000|clear"
  "ben|$CV\\Policies\\Explorer|QmUnrelated|REG_DWORD|dword:00000008|08000000|-"
  "carol|$CV\\Policies\\System|DisableRegistryTools|REG_DWORD|dword:00000001|01000000|disables"
  "carol|$CV\\Policies\\Explorer|NoFileMenu|REG_QWORD|hex(b):01,00,00,00,00,00,00,00|0100000000000000|unusual"
  "carol|$CV\\Policies\\System|QmUnrelated|REG_DWORD|dword:00000009|09000000|-"
  "carol|Control Panel\\Desktop|Wallpaper|REG_SZ|\"C:\\\\carol.bmp\"|-|-"
  "me|$CV\\Policies\\Explorer|QmUnrelated|REG_DWORD|dword:00000006|06000000|-"
  "machine|$CV\\Policies\\Explorer|NoRun|REG_DWORD|dword:00000001|01000000|disables"
  "machine|Software\\Policies\\Microsoft\\Windows NT\\SystemRestore|DisableSR|REG_DWORD|dword:00000001|01000000|disables"
  "machine|$CV\\Policies\\Explorer|QmUnrelated|REG_DWORD|dword:00000005|05000000|-"
)
printf '%s\n' "${PLANT[@]}" >"$WORK/plant.txt"

# One import plants it all: the profiles (Carol's folder through %SystemDrive%, as Windows stores
# it), the signed-in users' hives at their SIDs, Carol's values in a key of their own that then
# becomes her NTUSER.DAT, and the machine's values.
mkdir -p "$WINEPREFIX/drive_c/users/ana" "$WINEPREFIX/drive_c/users/ben" \
  "$WINEPREFIX/drive_c/users/carol"
python3 - "$WORK/plant.txt" "$WORK/plant.reg" "$PROFILES" "$ANA" "$BEN" "$CAROL" <<'PY' ||
import sys
rows, out, profiles, ana, ben, carol = sys.argv[1:]
def expand_sz(text):  # REG_EXPAND_SZ as the editor writes it: hex(2) of UTF-16 with its zero
    return "hex(2):" + ",".join("%02x" % b for b in (text + "\0").encode("utf-16-le"))
lines = ["Windows Registry Editor Version 5.00", ""]
for sid, folder in ((ana, r'"C:\\users\\ana"'), (ben, r'"C:\\users\\ben"'),
                    (carol, expand_sz(r"%SystemDrive%\users\carol"))):
    lines += ["[%s\\%s]" % (profiles, sid), '"ProfileImagePath"=' + folder, ""]
roots = {"ana": "HKEY_USERS\\" + ana, "ben": "HKEY_USERS\\" + ben,
         "carol": "HKEY_USERS\\QmCarolHive", "me": "HKEY_CURRENT_USER",
         "machine": "HKEY_LOCAL_MACHINE"}
for row in open(rows):
    who, key, value, _, data = row.rstrip("\n").split("|")[:5]
    lines += ["[%s\\%s]" % (roots[who], key), '"%s"=%s' % (value, data), ""]
open(out, "wb").write(("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le"))
PY
  die "could not write plant.reg"
wreg import "$(winpath "$WORK/plant.reg")" || die "reg import: $(cat "$WORK/reg.out")"
hive save_hive save QmCarolHive 'C:\users\carol\NTUSER.DAT' ||
  die "could not save Carol's hive: $(cat "$WORK/save_hive.out")"
wreg query "HKEY_USERS\\QmCarolHive" && die "Carol's planted key is still there after the save"
pass "planted three profiles, two signed in and one a hive file"

# The keys compared before and after: the signed-in users' whole hives, the tool's own account's
# and the machine's policy keys. (Carol's hive is read while it is loaded, below.)
EXPORTS=(
  "HKEY_USERS\\$ANA"
  "HKEY_USERS\\$BEN"
  "HKEY_CURRENT_USER\\$CV\\Policies"
  "HKEY_LOCAL_MACHINE\\$CV\\Policies"
  "HKEY_LOCAL_MACHINE\\Software\\Policies"
)
export_keys planted "${EXPORTS[@]}"

# hives_listed NAME: the keys below HKEY_USERS, one a line, in NAME.txt; false when a hive the tool
# loads is among them, or a key named by a SID that no signed-in user has.
hives_listed() {
  wreg query HKEY_USERS || { fail "reg query HKEY_USERS: $(cat "$WORK/reg.out")"; return 1; }
  tr -d '\r' <"$WORK/reg.out" | sed -n 's/^HKEY_USERS\\//p' >"$WORK/$1.txt"
  ! grep -qiE "^(Quillmar-.*|$CAROL)\$" "$WORK/$1.txt"
}
hives_listed hives_before || fail "before any run: $(cat "$WORK/hives_before.txt")"

# status --user all --json: each user's values exactly, with who they belong to.
cli status status --user all --json
[ "$RC" = 1 ] && pass "status --user all exits 1 with features disabled" ||
  fail "status --user all exited $RC: $(cat "$WORK/status.err")"
python3 - "$WORK/status.out" "$WORK/plant.txt" "$ANA" "$BEN" "$CAROL" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report_path, rows, ana, ben, carol = sys.argv[1:]
report = json.load(open(report_path, encoding="utf-8"))
users = {"ana": {"sid": ana, "name": "ana", "hive": "loaded"},
         "ben": {"sid": ben, "name": "ben", "hive": "loaded"},
         "carol": {"sid": carol, "name": "carol", "hive": "file"}}
problems = []
want = set()
for row in open(rows):
    who, key, value, rtype, _, hexbytes, verdict = row.rstrip("\n").split("|")
    if verdict == "-":
        continue
    sid = users[who]["sid"] if who in users else None
    root = "HKEY_LOCAL_MACHINE" if who == "machine" else "HKEY_CURRENT_USER"
    want.add((sid, root, key.lower(), value.lower(), rtype, hexbytes, verdict))
got = set()
seen_users = {}
# The twelve features; the groups (the prefix has a shell of its own) are another script's.
for feature in report["features"][:12]:
    for loc in feature["locations"]:
        user = loc["user"]
        if user is not None:
            seen_users[user["sid"]] = user
        if loc["error"] is not None:
            problems.append("read error: %s\\%s: %s" % (loc["key"], loc["value"], loc["error"]))
        if loc["exists"]:
            got.add((user and user["sid"], loc["root"], loc["key"].lower(), loc["value"].lower(),
                     loc["type"], loc["hex"], loc["verdict"]))
for missing in sorted(want - got, key=str):
    problems.append("not reported: %r" % (missing,))
for extra in sorted(got - want, key=str):
    problems.append("reported but not planted: %r" % (extra,))
for who, user in users.items():
    if seen_users.get(user["sid"]) != user:
        problems.append("%s's records name %r" % (who, seen_users.get(user["sid"])))
listed = {u["sid"]: u for u in report.get("users", [])}
for who, user in users.items():
    if listed.get(user["sid"]) != dict(user, error=None, temporary_profile=None):
        problems.append("users lists %s as %r" % (who, listed.get(user["sid"])))
disabled = sorted(f["number"] for f in report["features"][:12] if f["disabled"])
# Task Manager, Registry Editor, Run, Control Panel, Command Prompt, System Restore, Add or
# Remove Programs, File menu.
if disabled != [1, 2, 3, 7, 8, 9, 10, 12]:
    problems.append("disabled features %r" % disabled)
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
[ $? = 0 ] && pass "status --user all --json reports each user's values exactly" ||
  fail "status --user all --json: $(head -c 3000 "$WORK/check.out")"
hives_listed after_status && pass "status unloaded Carol's hive" ||
  fail "after status, HKEY_USERS holds $(tr '\n' ' ' <"$WORK/after_status.txt")"

# One user by name: the profile folder's name, as Wine knows no account of these SIDs.
cli status_ben status --user BEN --json
python3 - "$WORK/status_ben.out" "$BEN" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
sids = [u["sid"] for u in report["users"]]
owners = {(l["user"] or {}).get("sid") for f in report["features"] for l in f["locations"]}
print(sids, sorted(owners, key=str))
sys.exit(0 if sids == [sys.argv[2]] and owners == {None, sys.argv[2]} else 1)
PY
[ $? = 0 ] && pass "--user BEN chooses Ben alone" || fail "--user BEN: $(cat "$WORK/check.out")"

# fix --user all --deep. While it waits to look again, Carol's hive is loaded under the tool's
# private name: read then, it must hold her values that are none of ours and none of the others.
(
  cli fix fix --user all --deep --backup b.reg --settle 6 --json
  echo "$RC" >"$WORK/fix.rc"
) &
fix_job=$!
during=""
while [ ! -f "$WORK/fix.rc" ]; do
  if wreg export "$CAROL_LOADED" "$WORK/carol_during.reg" /y &&
    python3 - "$WORK/carol_during.reg" >"$WORK/carol_during.txt" 2>&1 <<'PY'; then
import sys, reg_export
values = {}
for key, named in reg_export.values(sys.argv[1]).items():
    values.update(named)
if "DisableRegistryTools" in values or "NoFileMenu" in values:
    sys.exit(1)  # not cleared yet
kept = {"QmUnrelated": "dword:00000009", "Wallpaper": '"C:\\\\carol.bmp"'}
print("kept" if values == kept else "found %r" % values)
PY
    during=$(cat "$WORK/carol_during.txt")
    break
  fi
  sleep 0.2
done
wait "$fix_job"
RC=$(cat "$WORK/fix.rc")
[ "$RC" = 0 ] && pass "fix --user all --deep exits 0" || fail "fix exited $RC: $(cat "$WORK/fix.err")"
[ "$during" = kept ] && pass "fix cleared Carol's values in her loaded hive and kept the rest" ||
  fail "Carol's hive as loaded during the fix: ${during:-never seen with her values gone}"
python3 - "$WORK/fix.out" "$WORK/plant.txt" "$ANA" "$BEN" "$CAROL" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report_path, rows, ana, ben, carol = sys.argv[1:]
report = json.load(open(report_path, encoding="utf-8"))
sids = {"ana": ana, "ben": ben, "carol": carol, "machine": None}
want = {(sids[who], value.lower()) for who, key, value, *rest in
        (r.rstrip("\n").split("|") for r in open(rows)) if rest[-1] != "-"}
got = {((v["user"] or {}).get("sid"), v["value"].lower()): v["outcome"] for v in report["values"]}
problems = ["%r: %s" % (k, got.get(k)) for k in sorted(want, key=str) if got.get(k) != "cleared"]
problems += ["%r: %s" % (k, o) for k, o in sorted(got.items(), key=str)
             if k not in want and o != "not_there"]
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
[ $? = 0 ] && pass "fix reports each planted value cleared for its own user" ||
  fail "fix outcomes: $(head -c 2000 "$WORK/check.out")"
hives_listed after_fix && pass "fix unloaded Carol's hive" ||
  fail "after fix, HKEY_USERS holds $(tr '\n' ' ' <"$WORK/after_fix.txt")"

# The signed-in users, the tool's account and the machine: exactly the planted values are gone.
export_keys cleared "${EXPORTS[@]}"
python3 - "$WORK/planted" "$WORK/cleared" "$WORK/plant.txt" "$ANA" "$BEN" \
  >"$WORK/check.out" 2>&1 <<'PY'
import glob, sys, reg_export
planted_dir, cleared_dir, rows, ana, ben = sys.argv[1:]
planted = reg_export.all_values(sorted(glob.glob(planted_dir + "/*.reg")))
cleared = reg_export.all_values(sorted(glob.glob(cleared_dir + "/*.reg")))
roots = {"ana": "HKEY_USERS\\" + ana, "ben": "HKEY_USERS\\" + ben,
         "machine": "HKEY_LOCAL_MACHINE"}
gone = 0
for row in open(rows):
    who, key, value, *rest = row.rstrip("\n").split("|")
    if rest[-1] == "-" or who not in roots:
        continue
    del planted["%s\\%s" % (roots[who], key)][value]
    gone += 1
planted = {k: v for k, v in planted.items() if v}
for k in sorted(set(planted) | set(cleared)):
    if planted.get(k) != cleared.get(k):
        print("%s: expected %r, found %r" % (k, planted.get(k), cleared.get(k)))
sys.exit(0 if planted == cleared and gone == 8 else 1)
PY
[ $? = 0 ] && pass "the signed-in users' and the machine's planted values are gone, the rest kept" ||
  fail "after the fix: $(head -c 2000 "$WORK/check.out")"

# The backup names each person's values by their SID, never by the name the tool loaded a hive
# under.
iconv -f UTF-16LE -t UTF-8 "$WORK/b.reg" 2>/dev/null | tr -d '\r' | sed -n 's/^\[\(.*\)\]$/\1/p' |
  sort >"$WORK/backup_keys.txt"
sort >"$WORK/backup_want.txt" <<KEYS
HKEY_LOCAL_MACHINE\\$CV\\Policies\\Explorer
HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Windows NT\\SystemRestore
HKEY_USERS\\$ANA\\$CV\\Policies\\Explorer
HKEY_USERS\\$ANA\\$CV\\Policies\\System
HKEY_USERS\\$ANA\\Software\\Policies\\Microsoft\\Windows\\System
HKEY_USERS\\$BEN\\$CV\\Policies\\Explorer
HKEY_USERS\\$BEN\\$CV\\Policies\\Uninstall
HKEY_USERS\\$CAROL\\$CV\\Policies\\Explorer
HKEY_USERS\\$CAROL\\$CV\\Policies\\System
KEYS
diff -i "$WORK/backup_want.txt" "$WORK/backup_keys.txt" >"$WORK/check.out" &&
  pass "the backup names each user's keys by SID" ||
  fail "the backup's keys: $(cat "$WORK/check.out")"

# undo gives each value back to its own user.
cli undo undo b.reg --json
[ "$RC" = 0 ] && pass "undo exits 0" || fail "undo exited $RC: $(cat "$WORK/undo.err")"
export_keys undone "${EXPORTS[@]}"
python3 - "$WORK/planted" "$WORK/undone" >"$WORK/check.out" 2>&1 <<'PY'
import glob, sys, reg_export
planted = reg_export.all_values(sorted(glob.glob(sys.argv[1] + "/*.reg")))
undone = reg_export.all_values(sorted(glob.glob(sys.argv[2] + "/*.reg")))
for k in sorted(set(planted) | set(undone)):
    if planted.get(k) != undone.get(k):
        print("%s: planted %r, after undo %r" % (k, planted.get(k), undone.get(k)))
sys.exit(0 if planted == undone else 1)
PY
[ $? = 0 ] && pass "undo restores the signed-in users' and the machine's values byte for byte" ||
  fail "after undo: $(head -c 2000 "$WORK/check.out")"
python3 - "$WORK/undo.out" "$CAROL" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
carol = {"sid": sys.argv[2], "name": "carol", "hive": "file"}
got = sorted((v["value"], v["type"], v["hex"], v["outcome"]) for v in report["values"]
             if v["user"] == carol)
want = [("DisableRegistryTools", "REG_DWORD", "01000000", "restored"),
        ("NoFileMenu", "REG_QWORD", "0100000000000000", "restored")]
print(got)
sys.exit(0 if got == want else 1)
PY
[ $? = 0 ] && pass "undo gives Carol's values back through her hive file" ||
  fail "undo for Carol: $(cat "$WORK/check.out")"
hives_listed after_undo && pass "undo unloaded Carol's hive" ||
  fail "after undo, HKEY_USERS holds $(tr '\n' ' ' <"$WORK/after_undo.txt")"

# A hive an earlier run left loaded under the private name is taken over and unloaded.
hive left_loaded load "Quillmar-$CAROL" 'C:\users\carol\NTUSER.DAT' ||
  fail "could not load Carol's hive: $(cat "$WORK/left_loaded.out")"
cli status_carol status --user "$CAROL" --json
grep -q '"hive": "file"' "$WORK/status_carol.out" && hives_listed after_leftover &&
  pass "a hive left loaded is taken over and unloaded" ||
  fail "left loaded: exit $RC, HKEY_USERS holds $(tr '\n' ' ' <"$WORK/after_leftover.txt" 2>/dev/null)"

# Each person's own file types: Ana's where Windows keeps a signed-in user's (HKEY_USERS\<SID>_Classes),
# Carol's in the UsrClass.dat of her profile, loaded beside her NTUSER.DAT and unloaded with it.
# fix deletes Ana's override and the key it leaves empty (which would hide the machine's);
# undo makes both again.
mkdir -p "$WINEPREFIX/drive_c/users/carol/AppData/Local/Microsoft/Windows"
python3 - "$WORK/classes.reg" "$ANA" <<'PY' || die "could not write classes.reg"
import sys
out, ana = sys.argv[1:]
lines = ["Windows Registry Editor Version 5.00", "",
         "[HKEY_USERS\\%s_Classes\\.exe]" % ana, '@="evilfile"', "",
         "[HKEY_USERS\\%s_Classes\\.txt]" % ana, '@="txtfile"', "",
         "[HKEY_USERS\\QmCarolClasses\\exefile\\shell\\open\\command]",
         '@="C:\\\\x\\\\bad.exe \\"%1\\" %*"', ""]
open(out, "wb").write(("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le"))
PY
wreg import "$(winpath "$WORK/classes.reg")" || die "reg import: $(cat "$WORK/reg.out")"
hive save_classes save QmCarolClasses 'C:\users\carol\AppData\Local\Microsoft\Windows\UsrClass.dat' ||
  die "could not save Carol's UsrClass.dat: $(cat "$WORK/save_classes.out")"
cli classes_status status --user all --json
python3 - "$WORK/classes_status.out" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
got = sorted({((b["user"] or {}).get("name"), b["name"], b["detail"]) for f in report["features"]
              for b in f["blockers"] if b["kind"] == "user_association"})
want = [("ana", "HKEY_CURRENT_USER\\Software\\Classes\\.exe\\", "evilfile"),
        ("carol", "HKEY_CURRENT_USER\\Software\\Classes\\exefile\\shell\\open\\command\\",
         'C:\\x\\bad.exe "%1" %*')]
print(got)
sys.exit(0 if got == want else 1)
PY
[ $? = 0 ] && pass "each person's file types are read from their own classes hive" ||
  fail "file types: $(cat "$WORK/check.out")"
hives_listed after_classes && pass "Carol's UsrClass.dat was unloaded with her NTUSER.DAT" ||
  fail "after status, HKEY_USERS holds $(tr '\n' ' ' <"$WORK/after_classes.txt")"
cli classes_fix fix --user ana --deep --backup c.reg --settle 0
wreg query "HKEY_USERS\\${ANA}_Classes\\.exe" && fail "Ana's emptied .exe key is still there" ||
  { wreg query "HKEY_USERS\\${ANA}_Classes\\.txt" /ve && pass "fix deleted Ana's override with its emptied key"; } ||
  fail "fix --user ana: exit $RC, $(cat "$WORK/classes_fix.err")"
cli classes_undo undo c.reg
wreg query "HKEY_USERS\\${ANA}_Classes\\.exe" /ve && grep -q evilfile "$WORK/reg.out" &&
  pass "undo made Ana's .exe key and override again" || fail "undo of the override: exit $RC"

# Without --user, the tool's own account is also the one at Wine's console: no warning. (Wine
# derives both from the same user name, so the warning itself cannot be shown here.)
USER=qmtech LOGNAME=qmtech cli console status --json
python3 - "$WORK/console.out" >"$WORK/check.out" 2>&1 <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
print(report["console_user"], report["console_user_warning"])
sys.exit(0 if str(report["console_user"]).endswith("\\qmtech") and
         report["console_user_warning"] is False else 1)
PY
[ $? = 0 ] && pass "the console user is read and is no reason to warn" ||
  fail "console user: $(cat "$WORK/check.out")"

finish "$WORK"
