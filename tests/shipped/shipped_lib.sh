# Shared by the shipped-build scripts, sourced after ../e2e/e2e_lib.sh (which makes the fresh
# prefix, keeps its server up and gives the shot and check helpers). Where 32-bit code runs
# under an emulator, a 32-bit program takes a minute or two to show its window, so the waits
# here are long; and a 32-bit reg.exe call takes minutes, so the registry is planted and read
# with the 64-bit reg.exe, which reaches both views of HKEY_LOCAL_MACHINE (/reg:64, /reg:32).

# The longest wait for a program, in seconds.
WAIT_LIMIT=${QM_SHIPPED_WAIT:-900}
REG64=/usr/lib/wine/wine64
[ "${WINEARCH:-}" = win64 ] && [ -x "$REG64" ] || {
  echo "SKIP: no 64-bit Wine here, so no 64-bit Windows to run the shipped build on" >&2
  exit 77
}

# reg64 VIEW ARGS...: the 64-bit reg.exe on one view (64 or 32); its output in $E2E_DIR/reg.out.
reg64() {
  local view=$1
  shift
  WINELOADER=$REG64 timeout 120 "$REG64" reg "$@" "/reg:$view" >"$E2E_DIR/reg.out" 2>&1
}
# reg64_has VIEW KEY VALUE: the value exists in that view.
reg64_has() {
  reg64 "$1" query "$2" /v "$3" && grep -q "$3" "$E2E_DIR/reg.out"
}

# start_program NAME EXE TITLE [ARGS...]: starts a Windows program in $E2E_DIR and waits for its
# window (TITLE, a regular expression); sets PID, WID and the window's X, Y, WIDTH, HEIGHT.
# Gives up early when the program ends without a window.
start_program() {
  local name=$1 exe=$2 title=$3
  shift 3
  (cd "$E2E_DIR" && exec "$QM_WINE" "$exe" "$@" >"$E2E_DIR/$name.log" 2>&1 </dev/null) &
  PID=$!
  WID=""
  local end=$((SECONDS + WAIT_LIMIT))
  while [ "$SECONDS" -lt "$end" ]; do
    WID=$(xdotool search --name "$title" 2>/dev/null | head -1)
    [ -n "$WID" ] && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 1
  done
  [ -n "$WID" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$WID")"
}

# Waits until the window shows more than a few colours (painted, not just mapped), then until
# it stops changing.
wait_painted() {
  local end=$((SECONDS + WAIT_LIMIT))
  while [ "$SECONDS" -lt "$end" ]; do
    shot painted
    [ "$(identify -format %k "$E2E_DIR/painted.png" 2>/dev/null || echo 0)" -gt 16 ] && break
    sleep 1
  done
  settle
}

stop_program() {
  [ -n "${PID:-}" ] || return 0
  kill "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  PID=""
}
