# Shared by the test scripts that run a program of a Windows build under Wine, each in a fresh
# throwaway prefix of its own: counting checks, and the prefix with its server. Sourced, not run.
#   QM_SOURCE  the source tree (holds cmake/wine-env and cmake/wine-prefix)
set -uo pipefail

FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }
die() {
  echo "FAIL: $*" >&2
  exit 1
}

# finish WHERE: the script's verdict (exit status 1 when a check failed), naming where its
# files are kept.
finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed; files in $1" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# The Windows name of a Linux path, through Wine's drive Z:.
winpath() { echo "Z:${1//\//\\}"; }

# use_wine PROGRAM PREFIX: the Wine that runs PROGRAM (sets QM_WINE and exports WINEPREFIX,
# WINESERVER and the rest, see cmake/wine-env), with its prefix at PREFIX. Where this machine
# cannot run that build, the script ends as skipped. The prefix's processes end with the script.
use_wine() {
  # shellcheck source=../cmake/wine-env
  . "$QM_SOURCE/cmake/wine-env"
  export QM_WINEPREFIX=$2
  if ! qm_wine_env "$1"; then
    echo "SKIP: this machine cannot run this build of $(basename "$1")" >&2
    exit 77
  fi
  # wineserver -k acts on $WINEPREFIX alone.
  trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
}

# boot_wine: the prefix made fresh, as a copy of the booted template (the first boot of a 64-bit
# prefix with its 32-bit half can take minutes under an emulator), its server kept up while the
# script runs so that each Wine process starts in a fraction of a second.
boot_wine() {
  rm -rf "$WINEPREFIX"
  timeout 900 "$QM_SOURCE/cmake/wine-prefix" || die "the Wine prefix did not boot"
  ("$WINESERVER" -p >/dev/null 2>&1 &)
}

# cli_session NAME: for a script that runs quillmar-cli.exe of the build $QM_BUILD: CLI (the
# program), WORK ($QM_BUILD/NAME, made fresh, the current folder), the prefix in WORK/prefix
# booted with its home in WORK/home (so the Documents folder Wine links to lies inside WORK).
cli_session() {
  CLI="$QM_BUILD/cli/quillmar-cli.exe"
  WORK="$QM_BUILD/$1"
  [ -f "$CLI" ] || die "$CLI is not built"
  command -v python3 >/dev/null || die "python3 is missing"
  use_wine "$CLI" "$WORK/prefix"
  rm -rf "$WORK"
  mkdir -p "$WORK/home"
  export HOME="$WORK/home"
  boot_wine
  cd "$WORK" || die "no work folder"
}

# Wine's output always goes to a file: a pipe would wait for Wine's helper processes.
wreg() { timeout 60 "$QM_WINE" reg "$@" >"$WORK/reg.out" 2>&1; }
# cli NAME ARGS...: runs the tool, its standard output in NAME.out, errors in NAME.err; sets RC.
cli() {
  local name=$1
  shift
  RC=0
  timeout 60 "$QM_WINE" "$CLI" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null || RC=$?
}

# export_all NAME: reg export of each key of the caller's EXPORTS array into WORK/NAME/1.reg, ...
export_all() {
  local dir="$WORK/$1" i=0
  mkdir -p "$dir"
  for key in "${EXPORTS[@]}"; do
    i=$((i + 1))
    wreg export "$key" "$dir/$i.reg" /y && continue
    # Seen once on a fresh clone: an export that failed without a word. Exporting changes
    # nothing, so it is tried again; the first failure stays in the log.
    echo "reg export $key failed ($(cat "$WORK/reg.out")); once more" >&2
    sleep 1
    wreg export "$key" "$dir/$i.reg" /y || fail "reg export $key: $(cat "$WORK/reg.out")"
  done
}
