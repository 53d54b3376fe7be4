#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB server, runs every test, stops it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${VELUNOR_BUILD_DIR:-$root/build}

dbdir=$(mktemp -d /tmp/velunor-testdb.XXXXXX)
port=${VELUNOR_TEST_DB_PORT:-$((33000 + RANDOM % 2000))}
cleanup() {
  "$root/scripts/db-server.sh" stop "$dbdir" || true
  rm -rf "$dbdir"
}
trap cleanup EXIT
"$root/scripts/db-server.sh" start "$dbdir" "$port"

export VELUNOR_TEST_DB_HOST=127.0.0.1 VELUNOR_TEST_DB_PORT=$port VELUNOR_TEST_DB_USER=root
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure "$@"
