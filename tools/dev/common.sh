# Shared by ./run, ./test and ./bench: installs what is missing from Debian's packages (quietly
# when everything is there), and builds the three trees incrementally.
#   build/        native: portable libraries, unit tests, tools, benchmarks
#   build-win32/  i686-w64-mingw32: the shipped Quillmar.exe and its tools
#   build-win64/  x86_64-w64-mingw32: the same sources, for running under Wine where the
#                 machine cannot execute 32-bit code
set -euo pipefail
QM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
QM_JOBS=${QM_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The booted Wine prefixes that every prefix of ./test, ./run and ./benchmark is copied from.
export QM_WINE_TEMPLATES=${QM_WINE_TEMPLATES:-$QM_ROOT/build/wine-templates}

qm_say() { printf '%s\n' "$*" >&2; }

qm_sudo() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# How this machine executes IA-32 (32-bit x86) code: sets QM_IA32 to native, emulated (through
# a binfmt_misc handler such as qemu's user-mode emulator) or none. A static i386 probe asks the
# kernel for the machine's name: a 32-bit process on an x86-64 kernel is told the kernel's own
# name, while qemu answers with the CPU it emulates (i686). Probes once per shell; unset QM_IA32
# to probe again.
qm_probe_ia32() {
  if [ -z "${QM_IA32:-}" ]; then
    QM_IA32=none
    local dir machine
    dir=$(mktemp -d)
    # uname(2) into buf, write(2) its machine field (the fifth of six 65-byte fields), exit(0).
    printf '%s\n' '.globl _start' '_start:' \
      ' movl $122, %eax' ' movl $buf, %ebx' ' int $0x80' \
      ' movl $4, %eax' ' movl $1, %ebx' ' movl $buf+260, %ecx' ' movl $65, %edx' ' int $0x80' \
      ' movl $1, %eax' ' xorl %ebx, %ebx' ' int $0x80' \
      '.bss' 'buf: .space 390' >"$dir/probe.s"
    if as --32 "$dir/probe.s" -o "$dir/probe.o" 2>/dev/null &&
      ld -m elf_i386 "$dir/probe.o" -o "$dir/probe" 2>/dev/null &&
      "$dir/probe" >"$dir/machine" 2>/dev/null; then
      machine=$(tr -d '\0' <"$dir/machine")
      if [ "$machine" = "$(uname -m)" ]; then QM_IA32=native; else QM_IA32=emulated; fi
    fi
    rm -rf "$dir"
  fi
}

# True when this machine executes IA-32 code natively: then the 32-bit tree carries every
# Windows test. Elsewhere the 64-bit twin does, and the shipped 32-bit build gets a stage of its
# own. QM_RUNS_32BIT=yes or no, when set, overrides the probe.
qm_machine_runs_32bit() {
  if [ -z "${QM_RUNS_32BIT:-}" ]; then
    qm_probe_ia32
    QM_RUNS_32BIT=no
    [ "$QM_IA32" = native ] && QM_RUNS_32BIT=yes
  fi
  [ "$QM_RUNS_32BIT" = yes ]
}

qm_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

qm_apt_install() {
  qm_say "Installing: $*"
  qm_sudo apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null
  qm_sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$@" >/dev/null
}

# qm_setup [extra packages...]
qm_setup() {
  local want=(cmake make g++ binutils libgtest-dev libbenchmark-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick x11-utils
    python3 nlohmann-json3-dev libhivex-dev libwin-hivex-perl chntpw python3-pefile osslsigncode
    openssl
    "$@")
  local missing
  missing=$(qm_missing_packages "${want[@]}")
  # shellcheck disable=SC2086
  [ -z "$missing" ] || qm_apt_install $missing
  # Where IA-32 is native, wine32 runs the program we ship: ./run starts that build.
  qm_probe_ia32
  [ "$QM_IA32" != native ] || qm_setup_wine32
}

qm_setup_wine32() {
  if [ -n "$(qm_missing_packages wine32:i386)" ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || qm_sudo dpkg --add-architecture i386
    qm_apt_install wine32:i386
  fi
}

# For ./test: the program we ship is 32-bit, and wine32 runs it in a 64-bit prefix as on our
# users' 64-bit Windows. Where the kernel cannot execute IA-32 code, qemu's user-mode emulator
# does, through binfmt_misc; that is slow, so there only the shipped-build stage runs 32-bit
# code (QM_SHIPPED_BUILD=no leaves it out, and then nothing is installed for it). ./run and
# ./benchmark never install the emulator: they run the 64-bit twin there.
qm_setup_ia32() {
  qm_probe_ia32
  [ "$QM_IA32" = native ] || [ "${QM_SHIPPED_BUILD:-}" != no ] || return 0
  if [ "$QM_IA32" != native ] && [ "$(dpkg --print-architecture)" = amd64 ]; then
    [ -z "$(qm_missing_packages qemu-user-static)" ] || qm_apt_install qemu-user-static
    if [ "$QM_IA32" = none ]; then
      qm_register_ia32_emulator || true
      unset QM_IA32
      qm_probe_ia32
    fi
  fi
  if [ "$QM_IA32" = none ]; then
    qm_say "This machine executes no 32-bit x86 code: the shipped 32-bit build cannot run here."
    return 0
  fi
  qm_setup_wine32
}

# Debian's qemu-user-static registers no i386 handler on an amd64 host. F: the kernel opens
# the emulator now, so it also serves chroots and containers.
qm_register_ia32_emulator() {
  local misc=/proc/sys/fs/binfmt_misc
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  qm_say "Registering qemu-i386-static with binfmt_misc$([ -e "$misc/register" ] ||
    echo ' (mounting it first)') so that 32-bit x86 programs run here"
  if [ ! -e "$misc/register" ]; then
    qm_sudo mount -t binfmt_misc binfmt_misc "$misc" || return 1
  fi
  [ "$(cat "$misc/status")" = enabled ] || echo 1 | qm_sudo tee "$misc/status" >/dev/null
  # An entry of that name that did not run the probe (disabled, or a missing interpreter).
  [ ! -e "$misc/qemu-i386" ] || echo -1 | qm_sudo tee "$misc/qemu-i386" >/dev/null
  printf ':qemu-i386:M::%s:%s:/usr/bin/qemu-i386-static:F\n' "$magic" "$mask" |
    qm_sudo tee "$misc/register" >/dev/null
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
# The 32-bit tree's benchmarks only where ./benchmark runs them (where IA-32 is native).
qm_build_win32() {
  local bench=OFF
  ! qm_machine_runs_32bit || bench=ON
  qm_build build-win32 -DCMAKE_TOOLCHAIN_FILE="$QM_ROOT/cmake/mingw-i686.cmake" -DQM_BENCH=$bench
}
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

# qm_start_wine TREE: a fresh prefix for TREE's test programs (TREE/wineprefix, a copy of the
# booted template), its server kept up until qm_stop_wine: each Wine process then starts in a
# tenth of a second instead of seconds.
QM_WINE_PREFIXES=()
qm_start_wine() {
  local tree=$1 probe
  probe=$(find "$QM_ROOT/$tree/tests" -maxdepth 1 -name '*.exe' | head -1)
  (
    # shellcheck source=../../cmake/wine-env
    . "$QM_ROOT/cmake/wine-env"
    QM_WINEPREFIX="$QM_ROOT/$tree/wineprefix"
    qm_wine_env "$probe"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    "$QM_ROOT/cmake/wine-prefix"
    ("$WINESERVER" -p >/dev/null 2>&1 &)
  )
  QM_WINE_PREFIXES+=("$QM_ROOT/$tree/wineprefix")
}

qm_stop_wine() {
  local server=/usr/lib/wine/wineserver64 p
  [ -x "$server" ] || server=/usr/lib/wine/wineserver32
  for p in "${QM_WINE_PREFIXES[@]}"; do
    WINEPREFIX=$p "$server" -k >/dev/null 2>&1 || true
  done
}
