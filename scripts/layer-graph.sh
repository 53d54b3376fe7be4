#!/usr/bin/env bash
# Prints the link graph of the project's own targets, as CMake has it: "target -> what it links".
# docs/architecture.md shows this picture; regenerate it from here after a change of layers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cmake --graphviz="$out/graph.dot" "$build" >/dev/null
sed -n 's/.*\/\/ \(\(Velunor\|velunor[-_][a-z_-]*\)\) -> \(velunor[_a-z]*\)$/\1 \3/p' "$out/graph.dot" |
  grep -v testsupport | sort -u |
  awk '{deps[$1] = deps[$1] " " $2} END {for (t in deps) print t " ->" deps[t]}' | sort
