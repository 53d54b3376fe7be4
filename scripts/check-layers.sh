#!/usr/bin/env bash
# Fails when a file includes a header of a layer that its library does not link.
# The map (build/layers.txt, written by CMake) has one line per folder:
# "folder: the folders its files may include".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
map=${1:-$root/build/layers.txt}
[ -f "$map" ] || { echo "check-layers: no layer map at $map (configure the build first)" >&2; exit 2; }
status=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  folder=${line%%:*}
  allowed=" ${line#*:} "
  for file in "$root/$folder"/*.cpp "$root/$folder"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r header; do
      dir=$(dirname "$header")
      [ "$dir" = "." ] && continue
      case "$allowed" in
      *" $dir "*) ;;
      *)
        echo "${file#"$root"/}: includes \"$header\", but its layer does not link $dir" >&2
        status=1
        ;;
      esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done <"$map"
[ $status -eq 0 ] && echo "layers: every include goes to a linked layer"
exit $status
