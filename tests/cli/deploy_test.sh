#!/usr/bin/env bash
# The cmd scripts of deploy/ as an RMM agent and a scheduled task run them, under Wine, with
# quillmar-cli.exe where a deployment puts it (System32) and the scripts in a folder of their
# own: a value planted for the signed-in user makes detect.cmd exit 1, remediate.cmd clears it
# (exit 0), detect.cmd then exits 0; planted back, detect.cmd exits 1 again and the task's script
# clears it. Each script's last line is the run's "Quillmar:" line, and every run wrote exactly
# one event of the documented ID and level, with that line as its text and the output as its
# data. The source gets registered with the program's path, except over a registration of
# another program that is still there.
# Wine keeps no event log (its ReadEventLogW and wevtutil return nothing): its ReportEventW
# prints each event on its debug channels, the type, ID and data size on advapi's "fixme" line,
# the text on eventlog's, and those lines are what is checked. What only Windows shows: the
# event in the viewer with its text from the message table, and a 32-bit cmd finding the program
# through sysnative.
#   QM_BUILD   the cross build tree (holds cli/quillmar-cli.exe)
#   QM_SOURCE  the source tree (holds deploy/ and cmake/wine-env)
. "$QM_SOURCE/tests/wine_lib.sh"
# cli_session, wreg
. "$QM_SOURCE/tests/cli/cli_lib.sh"
cli_session deploy-test

cp "$CLI" "$WINEPREFIX/drive_c/windows/system32/quillmar-cli.exe" ||
  die "could not put quillmar-cli.exe in the prefix's System32"
mkdir -p "$WORK/scripts"
cp "$QM_SOURCE"/deploy/rmm/detect.cmd "$QM_SOURCE"/deploy/rmm/remediate.cmd \
  "$QM_SOURCE"/deploy/scheduled-task/quillmar-task.cmd "$WORK/scripts/" || die "no deploy scripts"
export WINEDEBUG=-all,fixme+advapi,+eventlog

POLICY='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Policies\System'
SOURCE='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quillmar'
plant() {
  wreg add "$POLICY" /v DisableTaskMgr /t REG_DWORD /d 1 /f ||
    die "could not plant DisableTaskMgr: $(cat "$WORK/reg.out")"
}

# run NAME SCRIPT: the script as an agent runs it (cmd /c), its output in NAME.out and Wine's
# debug lines (the events) in NAME.trace; sets RC.
run() {
  RC=0
  timeout 120 "$QM_WINE" cmd /c "$(winpath "$WORK/scripts/$2")" >"$WORK/$1.out" \
    2>"$WORK/$1.trace" </dev/null || RC=$?
}

# expect NAME EXIT IDS...: the run exited EXIT ("0|3010": either), its last line begins
# "Quillmar:", nothing but Wine's own debug lines went to standard error, and it wrote the events
# IDS in this order (an ID may be "1001|1003": either), each with the level of its ID; the last
# one with the output's last line as its text; their data as long as the output.
expect() {
  local name=$1 code=$2
  shift 2
  [[ "|$code|" == *"|$RC|"* ]] && pass "$name exits $RC" ||
    fail "$name exited $RC, not $code: $(tail -3 "$WORK/$name.out")"
  python3 - "$WORK/$name.out" "$WORK/$name.trace" "$@" <<'PY' && pass "$name: its events $*" ||
import re, sys
out_file, trace_file, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
out = open(out_file, "rb").read()
trace = open(trace_file, encoding="utf-8", errors="replace").read().splitlines()
levels = {"1000": 4, "1001": 2, "1002": 4, "1003": 2, "1004": 1}  # 4 information, 2 warning, 1 error
bad = []
lines = out.decode("utf-8").replace("\r", "").rstrip("\n").split("\n")
if not lines[-1].startswith("Quillmar:"):
    bad.append("the last line is %r" % lines[-1])
other = [l for l in trace if not re.match(r"^[0-9a-f]{4}:(fixme|trace|warn|err):", l)]
if other:
    bad.append("standard error: %r" % other[:3])
events = []
for i, l in enumerate(trace):
    m = re.search(r"fixme:advapi:ReportEventW \([0-9A-Fa-f]+,0x([0-9a-f]{4}),0x0000,"
                  r"0x([0-9a-f]{8}),[0-9A-Fa-f]+,0x0001,0x([0-9a-f]{8}),", l)
    if m:
        text = next((re.search(r'ReportEventW L"(.*)"$', t).group(1) for t in trace[i + 1:]
                     if re.search(r":eventlog:ReportEventW L\"", t)), None)
        events.append((int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16), text))
if len(events) != len(expected):
    bad.append("%d events, not %d: %r" % (len(events), len(expected), events))
for (kind, eid, size, text), want in zip(events, expected):
    if str(eid) not in want.split("|"):
        bad.append("event %d, not %s" % (eid, want))
    elif kind != levels[str(eid)]:
        bad.append("event %d of type %d, not %d" % (eid, kind, levels[str(eid)]))
if events and len(events) == len(expected):
    kind, eid, size, text = events[-1]
    # Wine shortens a long string in its debug line: the start of the last line is enough.
    if text is None or not lines[-1].startswith(text.rstrip(".")[:60]):
        bad.append("the event's text %r is not the last line %r" % (text, lines[-1]))
    # Each event's data is its run's whole output, and the script prints nothing of its own.
    if sum(e[2] for e in events) != len(out):
        bad.append("the events' data are %r bytes, the output %d" % ([e[2] for e in events],
                                                                     len(out)))
if bad:
    print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
    fail "$name: $(tail -5 "$WORK/$name.trace" | cut -c1-300)"
}

# The detection and remediation pair, run twice with the value planted back between them.
plant
run detect1 detect.cmd
expect detect1 1 1001
run remediate remediate.cmd
# Task Manager's value needs no restart: 0 although remediate.cmd passes --restart-code.
expect remediate 0 1002
wreg query "$POLICY" /v DisableTaskMgr && fail "DisableTaskMgr is still there after remediate.cmd"
run detect2 detect.cmd
expect detect2 0 1000
plant
run detect3 detect.cmd
# Back after being cleared: the tool remembers what it cleared.
expect detect3 1 1003
grep -q 'back: cleared on [0-9-]*' "$WORK/detect3.out" &&
  tail -1 "$WORK/detect3.out" | grep -q '; back after a fix: taskmgr' &&
  pass "detect3: status says Task Manager's value is back since the fix" ||
  fail "detect3 does not say the value is back: $(cat "$WORK/detect3.out")"
# The scheduled task's script: status, then fix because it found something.
run task quillmar-task.cmd
expect task 0 1003 1002
wreg query "$POLICY" /v DisableTaskMgr && fail "DisableTaskMgr is still there after the task"

# source_names NAME: the registered EventMessageFile and TypesSupported in NAME.txt.
source_names() {
  wreg query "$SOURCE" || { echo "none" >"$WORK/$1.txt"; return; }
  tr -d '\r' <"$WORK/reg.out" | awk '$1 == "EventMessageFile" || $1 == "TypesSupported" {
    $2 = ""; print }' >"$WORK/$1.txt"
}
source_names registered
printf 'EventMessageFile  C:\\windows\\system32\\quillmar-cli.exe\nTypesSupported  0x7\n' >"$WORK/want.txt"
cmp -s <(tr 'A-Z' 'a-z' <"$WORK/registered.txt") <(tr 'A-Z' 'a-z' <"$WORK/want.txt") &&
  pass "the source is registered with the program's path and TypesSupported 7" ||
  fail "the registration: $(cat "$WORK/registered.txt")"

# Another program's registration stays while that file is there, and is taken over once gone.
wreg add "$SOURCE" /v EventMessageFile /t REG_EXPAND_SZ /d '%SystemRoot%\system32\notepad.exe' /f ||
  die "reg add: $(cat "$WORK/reg.out")"
run others detect.cmd
source_names others
grep -qi 'EventMessageFile  %SystemRoot%\\system32\\notepad.exe' "$WORK/others.txt" &&
  pass "a registration naming another program that is there is left alone" ||
  fail "another program's registration became: $(cat "$WORK/others.txt")"
wreg add "$SOURCE" /v EventMessageFile /t REG_SZ /d 'C:\gone\quillmar-cli.exe' /f ||
  die "reg add: $(cat "$WORK/reg.out")"
run gone detect.cmd
source_names gone
cmp -s <(tr 'A-Z' 'a-z' <"$WORK/gone.txt") <(tr 'A-Z' 'a-z' <"$WORK/want.txt") &&
  pass "a registration naming a file that is gone is taken over" ||
  fail "the gone file's registration became: $(cat "$WORK/gone.txt")"

# Without the program the script says so in its last line and exits 2; no event.
rm -f "$WINEPREFIX/drive_c/windows/system32/quillmar-cli.exe"
run missing detect.cmd
expect missing 2
grep -q 'neither in .*scripts.* nor in .*System32' "$WORK/missing.out" &&
  pass "the missing program's line names both places" || fail "missing: $(cat "$WORK/missing.out")"

finish "$WORK"
