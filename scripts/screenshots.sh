#!/usr/bin/env bash
# Takes the documentation's pictures of the main window, the login dialog, the contract window
# and the record of operations (window and print) under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" >/dev/null
build=${VELUNOR_BUILD_DIR:-$root/build}
dbdir=$(mktemp -d /tmp/velunor-shots.XXXXXX)
port=$((35000 + RANDOM % 1000))
trap '"$root/scripts/db-server.sh" stop "$dbdir"; rm -rf "$dbdir"' EXIT
"$root/scripts/db-server.sh" start "$dbdir" "$port"
mkdir -p "$root/docs"
VELUNOR_TEST_DB_HOST=127.0.0.1 VELUNOR_TEST_DB_PORT=$port VELUNOR_TEST_DB_USER=root \
  VELUNOR_SCREENSHOT_DIR="$root/docs" VELUNOR_TEST_ONLY=ShellTest QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tst_shell" screenshots </dev/null
VELUNOR_TEST_DB_HOST=127.0.0.1 VELUNOR_TEST_DB_PORT=$port VELUNOR_TEST_DB_USER=root \
  VELUNOR_SCREENSHOT_DIR="$root/docs" VELUNOR_TEST_ONLY=OperationRecordWindowTest QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tst_reports" printsTheListAndRecordsThePrint </dev/null
