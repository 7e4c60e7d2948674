#!/usr/bin/env bash
# The other programs we ship run in this build: each window program shows its window, and each
# console program prints exactly what its native build prints for the same input. To check
# another program, add a line to one of the two tables.
. "$(dirname "$0")/../e2e/e2e_lib.sh"
. "$(dirname "$0")/shipped_lib.sh"
NATIVE=${QM_NATIVE_BUILD:-$QM_SOURCE/build}

# Window programs: program in this build tree | its window's title (a regular expression).
WINDOW_PROGRAMS=(
  "QuillmarDesigner.exe|^Quillmar Designer"
)
# Console programs: program in this build tree | the native program in the native tree whose
# output must be the same ("-": none; then exit status 0 and some output) | arguments, where
# {build} stands for this build tree (a Windows path for the program, a Linux path natively).
CONSOLE_PROGRAMS=(
  "tools/quillmar-theme/quillmar-theme.exe|tools/quillmar-theme/quillmar-theme|list {build}/themes/spectrum.tsn"
  "cli/quillmar-cli.exe|-|status --lang en"
)

for entry in "${WINDOW_PROGRAMS[@]}"; do
  IFS='|' read -r exe title <<<"$entry"
  [ -f "$QM_BUILD/$exe" ] || { fail "$exe is not built"; continue; }
  if start_program "$(basename "$exe" .exe)" "$QM_BUILD/$exe" "$title"; then
    pass "$exe shows its window (${WIDTH}x${HEIGHT})"
  else
    fail "$exe showed no window \"$title\"; its output: $(tail -5 "$E2E_DIR/$(basename "$exe" .exe).log")"
  fi
  stop_program
done

for entry in "${CONSOLE_PROGRAMS[@]}"; do
  IFS='|' read -r exe native args <<<"$entry"
  name=$(basename "$exe" .exe)
  [ -f "$QM_BUILD/$exe" ] || { fail "$exe is not built"; continue; }
  read -ra words <<<"$args"
  win=() linux=()
  for w in "${words[@]}"; do
    if [[ $w == "{build}"* ]]; then
      win+=("$(winpath "$QM_BUILD${w#\{build\}}")")
      linux+=("$QM_BUILD${w#\{build\}}")
    else
      win+=("$w")
      linux+=("$w")
    fi
  done
  rc=0
  (cd "$E2E_DIR" && timeout "$WAIT_LIMIT" "$QM_WINE" "$QM_BUILD/$exe" "${win[@]}" \
    >"$E2E_DIR/$name.out" 2>"$E2E_DIR/$name.err" </dev/null) || rc=$?
  tr -d '\r' <"$E2E_DIR/$name.out" >"$E2E_DIR/$name.txt"
  if [ "$native" = - ]; then
    [ "$rc" = 0 ] && [ -s "$E2E_DIR/$name.txt" ] && pass "$exe $args runs" ||
      fail "$exe $args: exit status $rc, output: $(head -5 "$E2E_DIR/$name.txt")"
    continue
  fi
  [ -x "$NATIVE/$native" ] || { fail "$NATIVE/$native is not built (the native tree)"; continue; }
  nrc=0
  "$NATIVE/$native" "${linux[@]}" >"$E2E_DIR/$name.native.txt" 2>/dev/null || nrc=$?
  if [ "$rc" = "$nrc" ] && [ -s "$E2E_DIR/$name.txt" ] &&
    cmp -s "$E2E_DIR/$name.txt" "$E2E_DIR/$name.native.txt"; then
    pass "$exe $args prints what the native build prints ($(wc -l <"$E2E_DIR/$name.txt") lines)"
  else
    fail "$exe $args: exit status $rc (native $nrc); output differs: $(diff "$E2E_DIR/$name.native.txt" "$E2E_DIR/$name.txt" | head -5)"
  fi
done

finish "$E2E_DIR"
