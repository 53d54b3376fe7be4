#!/usr/bin/env bash
# Configures and builds Velunor into build/ (Ninja, ccache). With target names, builds only
# those (scripts/run.sh builds just what it runs); without, everything, tests included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELUNOR_BUILD_DIR:-$root/build}
# Every clean clone lands in another folder: paths relative to the tree, and the compiling
# folder left out of the hash (debug info would otherwise pin it), let clones share the cache.
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" -j"$(nproc)" --target "$@"
else
  cmake --build "$build" -j"$(nproc)"
fi
