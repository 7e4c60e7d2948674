#!/usr/bin/env bash
# Which folder may include which: every #include "folder/..." of a source file must name its
# own folder or one below it in this table, and the portable code (everything outside a win32/
# folder) never includes <windows.h>. Prints each offending line and fails when there is one.
#   check_layers.sh SOURCE_DIR
set -uo pipefail
cd "${1:-.}" || exit 2
declare -A may=(
  [platform]="platform"
  [theme]="platform theme"
  [button]="platform theme button"
  [chooser]="platform theme button chooser"
  [policy]="platform policy"
  [app]="platform theme button policy app"
  [cli]="platform policy cli"
)
bad=0
for folder in "${!may[@]}"; do
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [ "$target" != "$text" ] || continue  # an include beside the file, without a folder
    case " ${may[$folder]} " in
      *" $target "*) ;;
      *) echo "$file:$line: $folder/ may not include from $target/: $text"; bad=1 ;;
    esac
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder")
  while IFS= read -r hit; do
    echo "$hit: portable code may not include <windows.h>"
    bad=1
  done < <(grep -rniE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]windows\.h[>"]' "$folder" |
    grep -v '/win32/' | cut -d: -f1,2)
done
[ "$bad" = 0 ] && echo "layers: every include points down" || exit 1
