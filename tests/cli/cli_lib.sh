# Shared by the scripts that run quillmar-cli.exe under Wine (after tests/wine_lib.sh): the
# prefix, the registry tool, the program, and whole keys exported for comparison. Sourced, not
# run.

# The export reader for the scripts' Python checks (tests/cli/reg_export.py).
export PYTHONPATH="$QM_SOURCE/tests/cli"

# cli_session NAME: for a script that runs the quillmar-cli.exe of the build $QM_BUILD: CLI (the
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
  own_home_links
  cd "$WORK" || die "no work folder"
}

# Wine's output always goes to a file: a pipe would wait for Wine's helper processes.
wreg() { timeout 60 "$QM_WINE_TOOLS" reg "$@" >"$WORK/reg.out" 2>&1; }

# cli NAME ARGS...: runs the tool, its standard output in NAME.out, errors in NAME.err; sets RC.
cli() {
  local name=$1
  shift
  RC=0
  timeout 60 "$QM_WINE" "$CLI" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null || RC=$?
}

# export_keys NAME KEY...: each key's whole contents exported by the registry tool, to
# NAME/1.reg, NAME/2.reg, ... below the work folder.
export_keys() {
  local dir="$WORK/$1" i=0 key
  shift
  mkdir -p "$dir"
  for key in "$@"; do
    i=$((i + 1))
    wreg export "$key" "$dir/$i.reg" /y && continue
    # Seen once on a fresh clone: an export that failed without a word. Exporting changes
    # nothing, so it is tried again; the first failure stays in the log.
    echo "reg export $key failed ($(cat "$WORK/reg.out")); once more" >&2
    sleep 1
    wreg export "$key" "$dir/$i.reg" /y || fail "reg export $key: $(cat "$WORK/reg.out")"
  done
}

# same_exports NAME1 NAME2: true when the two sets of exports are the same, byte for byte.
same_exports() {
  local f
  for f in "$WORK/$1"/*.reg; do
    cmp -s "$f" "$WORK/$2/$(basename "$f")" || return 1
  done
}

# export_all NAME: export_keys of the keys in the caller's EXPORTS array.
export_all() { export_keys "$1" "${EXPORTS[@]}"; }
