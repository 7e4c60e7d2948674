# Shared by the end-to-end scripts: runs Quillmar.exe under Wine in a fresh throwaway prefix
# on the caller's X display and drives it with xdotool. Sourced, not run.
#   QM_BUILD   the cross build tree (holds app/Quillmar.exe)
#   QM_SOURCE  the source tree (holds cmake/wine-env)
#   DISPLAY    an X display (Xvfb) with no window manager
. "$QM_SOURCE/tests/wine_lib.sh"

QM_EXE="$QM_BUILD/app/Quillmar.exe"
E2E_NAME=$(basename "$0" .sh)
E2E_DIR="$QM_BUILD/e2e/$E2E_NAME"

[ -n "${DISPLAY:-}" ] || die "no X display: run under Xvfb (e.g. xvfb-run) with DISPLAY set"
[ -f "$QM_EXE" ] || die "$QM_EXE is not built"
for tool in xdotool import compare convert xprop; do
  command -v "$tool" >/dev/null || die "$tool is missing (packages xdotool, imagemagick, x11-utils)"
done

use_wine "$QM_EXE" "$E2E_DIR/prefix"
rm -rf "$E2E_DIR"
mkdir -p "$E2E_DIR"
boot_wine

# Every wait for a window or a state polls often and gives up only after E2E_WAIT seconds: a
# slow or busy machine makes a test slower, never red.
E2E_WAIT=${E2E_WAIT:-120}

# wait_until COMMAND...: runs COMMAND every 0.2 s until it succeeds; fails after E2E_WAIT s.
wait_until() {
  local end=$((SECONDS + E2E_WAIT))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# wine reg, output to a file (piping Wine's output hangs while its server lives).
wreg() {
  timeout "$E2E_WAIT" "$QM_WINE_TOOLS" reg "$@" >"$E2E_DIR/reg.out" 2>&1
}
# Succeeds when the value exists: reg_has KEY VALUE.
reg_has() {
  wreg query "$1" /v "$2" && grep -q "$2" "$E2E_DIR/reg.out"
}
# Succeeds when reg ran and reported the value missing (not when reg itself failed).
reg_lacks() {
  wreg query "$1" /v "$2"
  [ $? = 1 ] && ! grep -q "$2" "$E2E_DIR/reg.out"
}
# Waits until the value is gone: the program has done its work. Fails after E2E_WAIT s.
wait_reg_gone() { wait_until reg_lacks "$@"; }

# The number of colours in a shot: a window that has not painted yet is one flat colour.
colours() { convert "$E2E_DIR/$1.png" -format %k info: 2>/dev/null; }

WID=""
quillmar_window() {
  WID=$(xdotool search --name '^Quillmar$' 2>/dev/null | head -1)
  [ -n "$WID" ]
}
window_painted() {
  eval "$(xdotool getwindowgeometry --shell "$WID" 2>/dev/null)" || return 1
  shot first_paint
  [ "$(colours first_paint)" -gt 16 ] 2>/dev/null
}
# Starts Quillmar and waits for its window and its first paint; sets WID and the window's X, Y,
# WIDTH, HEIGHT.
start_quillmar() {
  (cd "$E2E_DIR" && "$QM_WINE" "$QM_EXE" >"$E2E_DIR/quillmar.log" 2>&1 &)
  WID=""
  wait_until quillmar_window || die "the window \"Quillmar\" did not appear in $E2E_WAIT s"
  wait_until window_painted || die "the window \"Quillmar\" was not painted in $E2E_WAIT s"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  settle
}

# Waits until two screenshots in a row agree (the window has finished painting).
SETTLE_PREV=""
screen_still() {
  local cur
  import -window root "$E2E_DIR/settle.png" 2>/dev/null
  cur=$(md5sum <"$E2E_DIR/settle.png")
  [ "$cur" = "$SETTLE_PREV" ] && return 0
  SETTLE_PREV=$cur
  sleep 0.25
  return 1
}
settle() {
  SETTLE_PREV=""
  wait_until screen_still || fail "the screen kept changing for $E2E_WAIT s"
}

# shot NAME [W H DX DY]: the window (or a region of it, relative to its corner) as NAME.png.
shot() {
  local name=$1 w=${2:-$WIDTH} h=${3:-$HEIGHT} dx=${4:-0} dy=${5:-0}
  import -window root "$E2E_DIR/root.png" 2>/dev/null
  convert "$E2E_DIR/root.png" -crop "${w}x${h}+$((X + dx))+$((Y + dy))" +repage \
    "$E2E_DIR/$name.png"
}

# Number of pixels that differ between two shots.
diff_pixels() {
  compare -metric AE "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>&1 | sed 's/[^0-9].*//'
}

# Pointer actions at window coordinates.
move_to() { xdotool mousemove --sync $((X + $1)) $((Y + $2)); }
click_at() {
  move_to "$1" "$2"
  xdotool click 1
}

# A press held like a person's (the button lets pending events run when pressed, so a release
# queued behind the press would be handled before the press itself).
press_at() {
  move_to "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}

window_gone() { ! xdotool search --name '^Quillmar$' >/dev/null 2>&1; }
stop_quillmar() {
  [ -n "$WID" ] && xdotool windowclose "$WID" 2>/dev/null
  "$WINESERVER" -k >/dev/null 2>&1 || true
  wait_until window_gone || fail "the window \"Quillmar\" did not close in $E2E_WAIT s"
  ("$WINESERVER" -p >/dev/null 2>&1 &)
  WID=""
}

