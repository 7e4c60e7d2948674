# Shared by ./run, ./test and ./bench: installs what is missing from Debian's packages (quietly
# when everything is there), and builds the three trees incrementally.
#   build/        native: portable libraries, unit tests, tools, benchmarks
#   build-win32/  i686-w64-mingw32: the shipped Quillmar.exe and its tools
#   build-win64/  x86_64-w64-mingw32: the same sources, for running under Wine where the
#                 machine cannot execute 32-bit code
set -euo pipefail
QM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
QM_JOBS=${QM_JOBS:-$(nproc 2>/dev/null || echo 2)}

qm_say() { printf '%s\n' "$*" >&2; }

qm_sudo() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# True when this machine can execute IA-32 code (wine32 needs it). Some virtual machines'
# kernels have no IA-32 support; there the Windows programs run as 64-bit builds under wine64.
qm_machine_runs_32bit() {
  if [ -z "${QM_RUNS_32BIT:-}" ]; then
    QM_RUNS_32BIT=no
    local dir
    dir=$(mktemp -d)
    if printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' \
        >"$dir/probe.s" && as --32 "$dir/probe.s" -o "$dir/probe.o" 2>/dev/null &&
        ld -m elf_i386 "$dir/probe.o" -o "$dir/probe" 2>/dev/null && "$dir/probe" 2>/dev/null; then
      QM_RUNS_32BIT=yes
    fi
    rm -rf "$dir"
  fi
  [ "$QM_RUNS_32BIT" = yes ]
}

qm_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# qm_setup [extra packages...]
qm_setup() {
  local want=(cmake make g++ binutils libgtest-dev libbenchmark-dev libstb-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick x11-utils
    python3
    "$@")
  local missing
  missing=$(qm_missing_packages "${want[@]}")
  if [ -n "$missing" ]; then
    qm_say "Installing: $(echo $missing | tr '\n' ' ')"
    qm_sudo apt-get update -qq >/dev/null
    # shellcheck disable=SC2086
    qm_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  fi
  if qm_machine_runs_32bit && [ -n "$(qm_missing_packages wine32:i386)" ]; then
    qm_say "Installing: wine32:i386"
    dpkg --print-foreign-architectures | grep -qx i386 || qm_sudo dpkg --add-architecture i386
    qm_sudo apt-get update -qq >/dev/null
    qm_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine32:i386 >/dev/null
  fi
}

# qm_build DIR [cmake args...]: configures once, then builds incrementally.
qm_build() {
  local dir=$1
  shift
  mkdir -p "$QM_ROOT/$dir"
  if [ ! -f "$QM_ROOT/$dir/CMakeCache.txt" ]; then
    cmake -S "$QM_ROOT" -B "$QM_ROOT/$dir" "$@" >"$QM_ROOT/$dir/configure.log" 2>&1 ||
      { cat "$QM_ROOT/$dir/configure.log" >&2; return 1; }
  fi
  local log="$QM_ROOT/$dir/build.log"
  if ! cmake --build "$QM_ROOT/$dir" -j "$QM_JOBS" >"$log" 2>&1; then
    grep -E 'error|Error' "$log" | head -40 >&2
    qm_say "Build of $dir failed; the whole log is $dir/build.log"
    return 1
  fi
}

qm_build_native() { qm_build build; }
qm_build_win32() { qm_build build-win32 -DCMAKE_TOOLCHAIN_FILE="$QM_ROOT/cmake/mingw-i686.cmake"; }
qm_build_win64() { qm_build build-win64 -DCMAKE_TOOLCHAIN_FILE="$QM_ROOT/cmake/mingw-x86_64.cmake"; }

# The build tree whose Windows programs run under Wine here.
qm_wine_tree() {
  if qm_machine_runs_32bit; then echo build-win32; else echo build-win64; fi
}

# Starts an Xvfb of our own when there is no display; qm_stop_display ends it.
qm_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  QM_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  qm_say "Xvfb did not start"
  return 1
}

qm_stop_display() {
  if [ -n "${QM_XVFB_PID:-}" ]; then kill "$QM_XVFB_PID" 2>/dev/null || true; fi
}

# Boots the Wine prefix of a build tree and keeps its server up until qm_stop_wine: each
# Wine process then starts in a tenth of a second instead of seconds.
qm_start_wine() {
  local tree=$1
  # shellcheck source=../../cmake/wine-env
  . "$QM_ROOT/cmake/wine-env"
  local probe
  probe=$(find "$QM_ROOT/$tree/tests" -maxdepth 1 -name '*.exe' | head -1)
  qm_wine_env "$probe"
  "$QM_ROOT/cmake/wine-prefix"
  local server=/usr/lib/wine/wineserver64
  [ -x "$server" ] || server=/usr/lib/wine/wineserver32
  QM_WINESERVER=$server
  ("$server" -p >/dev/null 2>&1 &)
}

qm_stop_wine() {
  if [ -n "${QM_WINESERVER:-}" ]; then "$QM_WINESERVER" -k >/dev/null 2>&1 || true; fi
}
