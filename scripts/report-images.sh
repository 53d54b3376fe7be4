#!/usr/bin/env bash
# Renders the eight report projects with the test data of tests/reports_engine and writes one
# PNG of the first page of each to docs/reports/ (pdftoppm -png -r 60 -singlefile).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
build=${VELUNOR_BUILD_DIR:-$root/build}
out=$(mktemp -d /tmp/velunor-reports.XXXXXX)
trap 'rm -rf "$out"' EXIT
VELUNOR_REPORT_PDF_DIR=$out VELUNOR_TEST_ONLY=ReportProjectsTest QT_QPA_PLATFORM=offscreen \
  "$build/tst_reports_engine" eightProjects >/dev/null
mkdir -p "$root/docs/reports"
for pdf in "$out"/relatorio_*.pdf; do
  name=$(basename "$pdf" .pdf)
  pdftoppm -png -r 60 -singlefile "$pdf" "$root/docs/reports/$name"
  echo "docs/reports/$name.png"
done
