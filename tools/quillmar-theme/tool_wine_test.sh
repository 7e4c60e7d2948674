#!/usr/bin/env bash
# quillmar-theme.exe under Wine with names outside the ANSI code page: a theme in a folder
# named "temas-λ" is listed as the native tool lists it, unpacked into "estilos-ñλ" under the
# names it should have, and packed again from there into the same records.
#   QM_BUILD   the Windows build tree (holds tools/quillmar-theme/quillmar-theme.exe, themes/)
#   QM_SOURCE  the source tree
#   QM_NATIVE  the native build tree (holds tools/quillmar-theme/quillmar-theme)
. "$QM_SOURCE/tests/wine_lib.sh"

TOOL="$QM_BUILD/tools/quillmar-theme/quillmar-theme.exe"
NATIVE="$QM_NATIVE/tools/quillmar-theme/quillmar-theme"
WORK="$QM_BUILD/tool-wine-test"
[ -f "$TOOL" ] || die "$TOOL is not built"
[ -x "$NATIVE" ] || die "$NATIVE is not built (the native tree)"
use_wine "$TOOL" "$WORK/prefix"
rm -rf "$WORK"
mkdir -p "$WORK"
boot_wine

# tool NAME ARGS...: runs the tool (output in NAME.out, NAME.err; Wine's output always goes to
# a file) and sets RC.
tool() {
  local name=$1
  shift
  RC=0
  timeout 600 "$QM_WINE" "$TOOL" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null || RC=$?
  tr -d '\r' <"$WORK/$name.out" >"$WORK/$name.txt"
}

folder="$WORK/temas-λ"
mkdir -p "$folder"
cp "$QM_BUILD/themes/spectrum.tsn" "$folder/spectrum.tsn"
"$NATIVE" list "$folder/spectrum.tsn" >"$WORK/native.txt"

tool list list "$(winpath "$folder/spectrum.tsn")"
[ "$RC" = 0 ] && cmp -s "$WORK/list.txt" "$WORK/native.txt" &&
  pass "list of a theme in temas-λ prints what the native tool prints" ||
  fail "list in temas-λ: exit status $RC, $(head -3 "$WORK/list.err")"

tool unpack unpack "$(winpath "$folder/spectrum.tsn")" "$(winpath "$folder/estilos-ñλ")"
[ "$RC" = 0 ] && [ -f "$folder/estilos-ñλ/margins.txt" ] &&
  [ "$(ls "$folder/estilos-ñλ" | wc -l)" -gt 1 ] &&
  pass "unpack into estilos-ñλ writes its files there ($(ls "$folder/estilos-ñλ" | wc -l))" ||
  fail "unpack into estilos-ñλ: exit status $RC, $(head -3 "$WORK/unpack.err"); $(ls "$folder")"

tool pack pack "$(winpath "$folder/nuevo-λ.tsn")" --from "$(winpath "$folder/estilos-ñλ")"
[ "$RC" = 0 ] && [ -f "$folder/nuevo-λ.tsn" ] &&
  cmp -s <(tail -c +13 "$folder/nuevo-λ.tsn") <(tail -c +13 "$folder/spectrum.tsn") &&
  pass "pack from estilos-ñλ into nuevo-λ.tsn gives back the same records" ||
  fail "pack from estilos-ñλ: exit status $RC, $(head -3 "$WORK/pack.err")"

finish "$WORK"
