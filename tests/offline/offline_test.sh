#!/bin/bash
# The Linux quillmar-cli on a fake offline Windows (offline_fixture): status reports exactly the
# planted policy values and the non-administrators' Group Policy entry, fix clears exactly them
# (checked with hivexregedit and chntpw's reged, not with our own reader), undo brings every one
# back, and refusals (unclean hives, a hibernated Windows, a read-only mount) change no byte.
# Needs QM_BUILD (the native build tree). Exit 77 (skipped) when hivexregedit is missing.
set -u
cli="$QM_BUILD/cli/quillmar-cli"
fixture="$QM_BUILD/tests/qm_offline_fixture"
command -v hivexregedit >/dev/null || { echo "hivexregedit is missing"; exit 77; }
reged=$(PATH="$PATH:/usr/sbin:/sbin" command -v reged)
work=$(mktemp -d)
mounted=""
cleanup() { [ -n "$mounted" ] && umount "$mounted"; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
hives() {
  echo "$1/Windows/System32/config/SOFTWARE" "$1/Users/Ana/NTUSER.DAT" "$1/Users/Ben/NTUSER.DAT" \
    "$1/Users/Cruz/NTUSER.DAT" "$1/Users/Ana/AppData/Local/Microsoft/Windows/UsrClass.dat"
}
export_hives() {  # MOUNT OUT_PREFIX: one hivexregedit export per hive
  local i=0
  for h in $(hives "$1"); do hivexregedit --export "$h" '\' > "$2.$i" || fail "export $h"; i=$((i + 1)); done
}
# An export's values key by key, without keys that hold none: fix writes and deletes each value
# the window shows, as the window does, so its key may stay behind empty. With "names", value
# names in lower case: undo writes a value back under the name the tool knows it by
# ("DisableTaskmgr"), which Windows takes for the same name whatever the case.
values_of() {
  awk -v names="${2:-}" '
    /^\[/ { key = $0; next }
    /^$/ { next }
    { line = $0
      if (names != "" && match(line, /^"[^"]*"=/)) line = tolower(substr(line, 1, RLENGTH)) substr(line, RLENGTH + 1)
      print key " " line }' "$1"
}
save_hives() { local i=0; for h in $(hives "$1"); do cp "$h" "$2.$i"; i=$((i + 1)); done; }
same_hives() {  # MOUNT SAVED_PREFIX WHAT: every hive file unchanged, byte for byte
  local i=0
  for h in $(hives "$1"); do cmp -s "$h" "$2.$i" || fail "$3: $h changed"; i=$((i + 1)); done
}
# Runs the tool, keeping its output and its exit code.
run() { "$cli" "$@" > "$work/out" 2> "$work/err"; rc=$?; }

m="$work/win"
mkdir -p "$m" && "$fixture" "$m" || { echo "fixture failed"; exit 1; }

# Without --offline this build refuses the commands, but --help works and documents both options.
run status; [ "$rc" = 2 ] && grep -q -- "--offline MOUNT" "$work/err" || fail "status without --offline: rc $rc"
run --help; [ "$rc" = 0 ] && grep -q -- "--force" "$work/out" && grep -q -- "--offline MOUNT" "$work/out" ||
  fail "--help: rc $rc"
# Its help names every option and exit status, and no Documents folder: offline, a backup is named.
for words in "--user WHO" "--log FILE" "--settle SECONDS" "  3  fix" "  1  status" "--backup FILE, on another disk"; do
  grep -q -- "$words" "$work/out" || fail "--help lacks \"$words\""
done
grep -q "Documents\|administrator" "$work/out" && fail "--help speaks of Documents or administrators"

# A wrong mount says what to name instead; in Spanish and as JSON when asked.
mkdir -p "$work/wrong/Windows/System32" && touch "$work/wrong/file"
while IFS='|' read -r given words; do
  run status --offline "$given"
  [ "$rc" = 2 ] && grep -q "^quillmar-cli: .*$words" "$work/err" || fail "--offline $given: rc $rc, $(cat "$work/err")"
done <<LIST
$work/absent|is not there
$work/wrong/file|is not a folder
$work/wrong/Windows|is the Windows folder itself: .*($work/wrong)
$work/wrong/Windows/System32|no folder named Windows
LIST
run status --offline "$work/absent" --json --lang es
[ "$rc" = 2 ] && python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert "no existe" in d["error"] and d["exit_code"] == 2' "$work/out" ||
  fail "--json --lang es on a wrong mount: rc $rc, $(cat "$work/out")"

# status: exactly the planted values that disable something, lower case: root|user|value.
run status --offline "$m" --json
[ "$rc" = 1 ] || fail "status rc $rc: $(cat "$work/err")"
python3 -c '
import json, sys
for f in json.load(open(sys.argv[1]))["features"]:
    for l in f["locations"]:
        if l["exists"]:
            print("|".join([l["root"], (l["user"] or {}).get("name", ""), l["value"], l["verdict"]]))
' "$work/out" | tr A-Z a-z | sort -u > "$work/found"
sort > "$work/expected" <<'LIST'
hkey_current_user|ana|disableregistrytools|disables
hkey_current_user|ana|norun|disables
hkey_current_user|ben|disabletaskmgr|disables
hkey_current_user|cruz|noclose|disables
hkey_local_machine||disabletaskmgr|disables
LIST
diff "$work/expected" "$work/found" >/dev/null || fail "status found: $(cat "$work/found")"
# Ana's own file types are read from her UsrClass.dat: both overrides, and nobody else's.
python3 -c '
import json, sys
for f in json.load(open(sys.argv[1]))["features"]:
    for b in f["blockers"]:
        print("|".join([b["kind"], (b["user"] or {}).get("name", ""), b["name"], b["detail"]]))
' "$work/out" | sort -u > "$work/blockers"
cat > "$work/blockers_expected" <<'LIST'
user_association|Ana|HKEY_CURRENT_USER\Software\Classes\.exe\|evilfile
user_association|Ana|HKEY_CURRENT_USER\Software\Classes\exefile\shell\open\command\|C:\x\bad.exe "%1" %*
LIST
diff "$work/blockers_expected" "$work/blockers" >/dev/null || fail "status blockers: $(cat "$work/blockers")"

# Cruz is read in his own profile, said plainly; the temporary one and the service account are
# named as not checked.
run status --offline "$m"
grep -A1 '^User Cruz (S-1-5-21-1111-2222-3333-1003, ' "$work/out" |
  grep -qF 'Windows signs this person in with a temporary profile; their own profile is C:\Users\Cruz' ||
  fail "status of the temporary profile: $(grep -A2 '^User Cruz' "$work/out")"
grep -A3 '^Profiles not checked:' "$work/out" | grep -qF 'S-1-5-21-1111-2222-3333-1003 (C:\Users\TEMP): a temporary profile' &&
  grep -A3 '^Profiles not checked:' "$work/out" | grep -qF 'S-1-5-18 (C:\Windows\System32\config\systemprofile): a service account' ||
  fail "profiles not checked: $(grep -A3 '^Profiles not checked:' "$work/out")"

# The local Group Policy file for every user who is not an administrator: nobody's groups can be
# read offline, so its DisableTaskMgr is reported with the machine's values, for whom it is.
pol="$m/Windows/System32/GroupPolicyUsers/S-1-5-32-545/User/Registry.pol"
cp "$pol" "$work/pol_original"
chmod 640 "$pol"
run status --offline "$m" --json
python3 - "$work/out" > "$work/check" 2>&1 <<'PY' || fail "status, the non-administrators' file: $(cat "$work/check")"
import json, sys
report = json.load(open(sys.argv[1]))
got = [(f["disabled"], e["which"], e["applies_to"], e["value"], e["disables"], e["user"])
       for f in report["features"] for e in f["group_policy_entries"]]
if got != [(True, "S-1-5-32-545", "non_administrators", "DisableTaskMgr", True, None)]:
    print(got)
    sys.exit(1)
PY
run status --offline "$m"
grep -q "DisableTaskMgr = REG_DWORD 1: set by the local Group Policy file $pol (for every user who is not an administrator)" "$work/out" ||
  fail "status text, the non-administrators' file: $(grep -i taskmgr "$work/out")"
# pol_entries FILE: its entries' "key|value", read here from the format's bytes.
pol_entries() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:8] == b"PReg\x01\x00\x00\x00"
at = 8
while at < len(b):
    end = b.index(b";\x00", at)
    key = b[at + 2:end - 2].decode("utf-16-le")
    vend = b.index(b";\x00", end + 2)
    value = b[end + 2:vend - 2].decode("utf-16-le")
    size = struct.unpack("<I", b[vend + 8:vend + 12])[0]
    at = vend + 14 + size + 2
    print(key + "|" + value)
PY
}

# fix clears exactly the planted values: each export after equals the one before without them.
export_hives "$m" "$work/before"
cp "$m/Users/TEMP/NTUSER.DAT" "$work/temp_profile_saved"
run fix --offline "$m" --deep --backup "$work/b.reg"
[ "$rc" = 0 ] || fail "fix rc $rc: $(cat "$work/err")"
# It ends by saying to unmount before that Windows starts, and it says nothing of a backup's place
# when the backup is elsewhere than on the partition.
grep -qF "Unmount the partition (umount $(realpath "$m")) before you start that Windows again." "$work/out" &&
  ! grep -q "on the Windows partition being repaired" "$work/out" || fail "fix's closing notes: $(tail -3 "$work/out")"
export_hives "$m" "$work/after"
planted='"(DisableTaskMgr|DisableRegistryTools|NoRun|NoClose)"=dword:00000001$'
overrides='^\[\\(\.exe|exefile\\shell\\open\\command)\] @='
for i in 0 1 2 3 4; do
  values_of "$work/before.$i" | grep -Evi -e " $planted" -e "$overrides" > "$work/kept.$i"
  values_of "$work/after.$i" > "$work/after_values.$i"
  [ "$(wc -l < "$work/kept.$i")" -lt "$(values_of "$work/before.$i" | wc -l)" ] ||
    fail "hive $i: nothing planted before the fix"
  diff "$work/kept.$i" "$work/after_values.$i" >/dev/null ||
    fail "hive $i after fix: $(diff "$work/kept.$i" "$work/after_values.$i")"
done
# The override's keys it left empty are gone (an empty one would hide the machine's); the rest
# of her file types stay. The temporary profile's hive is not Cruz's: left as it was.
grep -Eq '^\[\\(\.exe|exefile)' "$work/after.4" && fail "emptied override keys left: $(cat "$work/after.4")"
grep -q '^\[\\\.txt\]' "$work/after.4" || fail "Ana's other file types lost"
cmp -s "$m/Users/TEMP/NTUSER.DAT" "$work/temp_profile_saved" || fail "the temporary profile's hive changed"
# The backup names her file types' hive by her SID and records the keys it emptied.
python3 - "$work/b.reg" > "$work/check" 2>&1 <<'PY' || fail "backup of the overrides: $(cat "$work/check")"
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
classes = "HKEY_USERS\\S-1-5-21-1111-2222-3333-1001_Classes"
want = ["[%s\\.exe]\r\n@=\"evilfile\"" % classes,
        "[%s\\exefile]\r\n\r\n[%s\\exefile\\shell]\r\n\r\n[%s\\exefile\\shell\\open]\r\n\r\n"
        "[%s\\exefile\\shell\\open\\command]\r\n@=" % (classes, classes, classes, classes)]
missing = [w for w in want if w not in text]
print("\n".join(missing) or "ok")
sys.exit(1 if missing else 0)
PY
grep -q '"QmNeighbour"=dword:00000007' "$work/after.0" || fail "machine neighbour lost"
# The file lost its DisableTaskMgr and nothing else, kept its mode, and its original lies beside
# the backup.
[ "$(pol_entries "$pol")" = 'Software\Policies\Vendor|QmNeighbour' ] ||
  fail "the non-administrators' file after fix: $(pol_entries "$pol")"
[ "$(stat -c %a "$pol")" = 640 ] || fail "the non-administrators' file's mode after fix: $(stat -c %a "$pol")"
cmp -s "$work/b.S-1-5-32-545.Registry.pol" "$work/pol_original" || fail "no exact copy of the non-administrators' file"
# chntpw's reged reads the hive we wrote.
if [ -x "$reged" ]; then
  "$reged" -x "$m/Windows/System32/config/SOFTWARE" 'HKEY_LOCAL_MACHINE\SOFTWARE' '\' "$work/reged.reg" \
    >/dev/null 2>&1 || fail "reged cannot export the fixed SOFTWARE hive"
  grep -qi 'QmNeighbour' "$work/reged.reg" && ! grep -qi 'DisableTaskMgr' "$work/reged.reg" ||
    fail "reged's export of the fixed SOFTWARE hive"
else
  echo "reged is missing: the second reader was not run"
fi

# undo brings every value back: the exports equal the originals.
run undo "$work/b.reg" --offline "$m"
[ "$rc" = 0 ] || fail "undo rc $rc: $(cat "$work/err")"
export_hives "$m" "$work/undone"
for i in 0 1 2 3 4; do
  diff <(values_of "$work/before.$i" names) <(values_of "$work/undone.$i" names) >/dev/null ||
    fail "hive $i after undo: $(diff <(values_of "$work/before.$i" names) <(values_of "$work/undone.$i" names))"
done
cmp -s "$pol" "$work/pol_original" || fail "undo did not put the non-administrators' file back"

# make_unclean HIVE: the hive as Windows leaves one it did not finish writing: its two sequence
# numbers differ, its header's checksum is right.
make_unclean() {
  python3 - "$1" <<'PY'
import struct, sys
path = sys.argv[1]
b = bytearray(open(path, "rb").read())
b[4:8] = struct.pack("<I", struct.unpack("<I", b[8:12])[0] + 1)
s = 0
for at in range(0, 0x1FC, 4):
    s ^= struct.unpack("<I", b[at:at + 4])[0]
s = 0xFFFFFFFE if s == 0xFFFFFFFF else (1 if s == 0 else s)
b[0x1FC:0x200] = struct.pack("<I", s)
open(path, "wb").write(bytes(b))
PY
}

# A SOFTWARE hive Windows did not finish writing is refused before anything is planned, with the
# --force hint; --force reads it.
u="$work/unclean"
mkdir -p "$u" && "$fixture" "$u"
make_unclean "$u/Windows/System32/config/SOFTWARE"
save_hives "$u" "$work/unclean_saved"
for command in status "fix --deep --backup $work/u.reg" "undo $work/b.reg"; do
  run $command --offline "$u"
  [ "$rc" = 2 ] && grep -q -- "--force" "$work/err" || fail "unclean hive, $command: rc $rc $(cat "$work/err")"
done
[ -e "$work/u.reg" ] && fail "unclean hive: a backup was written"
# In the run's language, in text and in JSON "error" alike.
run status --offline "$u" --lang es
[ "$rc" = 2 ] && grep -q "no se guardó por completo" "$work/err" && grep -q -- "--force lo abre" "$work/err" ||
  fail "unclean hive in Spanish: rc $rc $(cat "$work/err")"
run status --offline "$u" --lang es --json
python3 -c 'import json,sys; e=json.load(open(sys.argv[1]))["error"]; sys.exit("no se guardó por completo" not in e)' \
  "$work/out" || fail "unclean hive, JSON error in Spanish: $(grep '"error"' "$work/out")"
same_hives "$u" "$work/unclean_saved" "unclean hive"
run status --offline "$u" --force --json; [ "$rc" = 1 ] || fail "unclean hive with --force: rc $rc"
# What --force let in is named: the report may lack what Windows had not yet written.
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(d["opened_unclean"] != [sys.argv[2]])' \
  "$work/out" "$(realpath "$u/Windows/System32/config/SOFTWARE")" || fail "opened_unclean: $(grep -A3 opened_unclean "$work/out")"
run status --offline "$u" --force
grep -qF "Opened with --force although Windows had not closed it cleanly: $(realpath "$u/Windows/System32/config/SOFTWARE")." "$work/out" ||
  fail "status --force does not say what it let in: $(tail -3 "$work/out")"
# A backup written onto the partition being repaired is said to belong elsewhere too.
run fix --offline "$u" --force --backup "$u/on-partition.reg"
grep -qF "The backup $(realpath "$u")/on-partition.reg is on the Windows partition being repaired" "$work/out" ||
  fail "a backup on the partition: rc $rc, $(cat "$work/out" "$work/err" | tail -4)"

# A user's hive Windows did not finish writing: that user cannot be reached, said once with the
# same --force hint, and the others go on; --force reads it.
uu="$work/unclean_user"
mkdir -p "$uu" && "$fixture" "$uu"
make_unclean "$uu/Users/Ana/NTUSER.DAT"
save_hives "$uu" "$work/unclean_user_saved"
run status --offline "$uu"
[ "$rc" = 2 ] || fail "unclean user hive, status: rc $rc"
grep -A1 '^User Ana ' "$work/out" | grep -q 'could not be reached: ' &&
  [ "$(grep -c -- '--force opens it anyway' "$work/out")" = 1 ] ||
  fail "unclean user hive, status text: $(grep -A2 '^User Ana ' "$work/out")"
run status --offline "$uu" --lang es
grep -A1 '^Usuario Ana ' "$work/out" | grep -q 'El subárbol .* no se guardó por completo' ||
  fail "unclean user hive, status text in Spanish: $(grep -A2 '^Usuario Ana ' "$work/out")"
run status --offline "$uu" --json
python3 - "$work/out" > "$work/check" 2>&1 <<'PY' || fail "unclean user hive, status --json: $(cat "$work/check")"
import json, sys
report = json.load(open(sys.argv[1]))
users = {u["name"]: u for u in report["users"]}
ana, ben = users["Ana"], users["Ben"]
problems = []
if "--force" not in (ana["error"] or "") or ana["hive"] != "file":
    problems.append("Ana: %r" % ana)
if ben["error"] is not None:
    problems.append("Ben: %r" % ben)
found = {((l["user"] or {}).get("name"), l["value"].lower(), l["exists"], l["error"])
         for f in report["features"] for l in f["locations"]
         if l["exists"] or l["error"] is not None}
want = {("Ben", "disabletaskmgr", True, None), ("Cruz", "noclose", True, None),
        (None, "disabletaskmgr", True, None)}
if found != want:
    problems.append("values found: %r" % sorted(found, key=str))
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
run fix --offline "$uu" --deep --backup "$work/uu.reg"
[ "$rc" = 2 ] && grep -q -- '--force opens it anyway' "$work/out" || fail "unclean user hive, fix: rc $rc"
cmp -s "$uu/Users/Ana/NTUSER.DAT" "$work/unclean_user_saved.1" || fail "unclean user hive: fix changed it"
hivexregedit --export "$uu/Users/Ben/NTUSER.DAT" '\' > "$work/ben_after" || fail "export Ben's hive"
grep -qi '"DisableTaskMgr"' "$work/ben_after" && fail "unclean user hive: Ben's value was not cleared"
run status --offline "$uu" --force --json
[ "$rc" = 1 ] && grep -q '"DisableRegistryTools"' "$work/out" && ! grep -q -- '--force opens' "$work/out" ||
  fail "unclean user hive with --force: rc $rc"

# A hibernated Windows (Fast Startup too): fix and undo refuse, in the chosen language and in
# JSON, and change no byte; status and a dry run read and say so; --force writes.
hib="$work/hibernated"
mkdir -p "$hib" && "$fixture" "$hib"
printf 'hIbR\0\0\0\0' > "$hib/hiberfil.sys"
save_hives "$hib" "$work/hibernated_saved"
hpol="$hib/Windows/System32/GroupPolicyUsers/S-1-5-32-545/User/Registry.pol"
cp "$hpol" "$work/hibernated_pol"
for command in "fix --deep --backup $work/h.reg" "undo $work/b.reg"; do
  run $command --offline "$hib"
  [ "$rc" = 2 ] && grep -q '^quillmar-cli: This Windows is hibernated.*"hIbR".*Nothing was changed.*shutdown /s /t 0.*remove_hiberfile.*--force' "$work/err" ||
    fail "hibernated, $command: rc $rc $(cat "$work/err")"
done
run fix --deep --backup "$work/h.reg" --offline "$hib" --json --lang es
[ "$rc" = 2 ] && python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
sys.exit(0 if r["exit_code"] == 2 and "hibernado" in r["error"] else 1)' "$work/out" ||
  fail "hibernated, fix --json --lang es: rc $rc $(cat "$work/out")"
[ -e "$work/h.reg" ] && fail "hibernated: a backup was written"
same_hives "$hib" "$work/hibernated_saved" "hibernated"
cmp -s "$hpol" "$work/hibernated_pol" || fail "hibernated: the Group Policy file changed"
run status --offline "$hib"
[ "$rc" = 1 ] && grep -q "This Windows is hibernated" "$work/out" || fail "hibernated, status: rc $rc"
# Exit 1 as the fix would give: without --deep, the fixture's machine-wide values would remain.
run fix --dry-run --offline "$hib" --json
[ "$rc" = 1 ] && python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
h = r["hibernated"]
sys.exit(0 if h["signature"] == "hIbR" and h["file"].endswith("/hiberfil.sys") and not h["forced"] else 1)' "$work/out" ||
  fail "hibernated, fix --dry-run --json: rc $rc $(cat "$work/out")"
run fix --deep --backup "$work/h.reg" --offline "$hib" --force
[ "$rc" = 0 ] && grep -q "Written all the same, as --force asked" "$work/out" && ! cmp -s "$hpol" "$work/hibernated_pol" ||
  fail "hibernated with --force: rc $rc $(cat "$work/err")"

# A read-only mount: fix and undo refuse before planning; status still reads it.
r="$work/ro"
mkdir -p "$r"
if mount -t tmpfs -o size=16m tmpfs "$r" 2>/dev/null; then
  mounted="$r"
  "$fixture" "$r" && save_hives "$r" "$work/ro_saved"
  if mount -o remount,ro "$r" 2>/dev/null; then
    for command in "fix --deep --backup $work/r.reg" "undo $work/b.reg"; do
      run $command --offline "$r"
      [ "$rc" = 2 ] && [ -s "$work/err" ] || fail "read-only mount, $command: rc $rc"
    done
    [ -e "$work/r.reg" ] && fail "read-only mount: a backup was written"
    run status --offline "$r"; [ "$rc" = 1 ] || fail "read-only mount, status: rc $rc"
    run fix --dry-run --offline "$r"
    [ "$rc" != 2 ] && grep -q "NoRun" "$work/out" || fail "read-only mount, fix --dry-run: rc $rc"
    same_hives "$r" "$work/ro_saved" "read-only mount"
  else
    echo "SKIP read-only mount: cannot remount tmpfs read-only here"
  fi
else
  echo "SKIP read-only mount: cannot mount tmpfs here"
fi

[ "$failures" = 0 ] && echo "offline: all passed"
exit $((failures > 0))
