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
  # Windows' own tools (reg, regedit) run as their 64-bit selves, as on a 64-bit Windows the
  # system's readers of these values are: a 32-bit reg.exe sees the 32-bit view of the keys
  # Windows keeps twice (SystemRestore, Winlogon), not the one the programs read.
  QM_WINE_TOOLS=/usr/lib/wine/wine64
  [ -x "$QM_WINE_TOOLS" ] || QM_WINE_TOOLS=$QM_WINE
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

# own_home_links: the prefix's user folders (Documents, Desktop, ...) lead to $HOME, the
# script's own. The prefix is a copy of a template booted under another home, so its links
# are pointed here again: otherwise what a program writes to Documents (a default backup)
# would land in the home of whoever runs the tests.
own_home_links() {
  # Templates and the other folders deeper in AppData link out as well.
  find "$WINEPREFIX/drive_c/users" -type l -print0 2>/dev/null |
    while IFS= read -r -d '' link; do ln -sfn "$HOME" "$link"; done
}
