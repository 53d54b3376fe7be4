#!/usr/bin/env bash
# Renders the eight report projects with the test data of tests/reports_engine and writes one
# PNG of the first page of each to docs/reports/ (pdftoppm -png -r 60 -singlefile). With a test
# database given (VELUNOR_TEST_DB_HOST/PORT/USER, as scripts/test.sh exports them) it adds the
# first page of the data subject's dossier from its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
build=${VELUNOR_BUILD_DIR:-$root/build}
out=$(mktemp -d /tmp/velunor-reports.XXXXXX)
trap 'rm -rf "$out"' EXIT
VELUNOR_REPORT_PDF_DIR=$out VELUNOR_TEST_ONLY=ReportProjectsTest QT_QPA_PLATFORM=offscreen \
  "$build/tst_reports_engine" eightProjects >/dev/null
if [ -n "${VELUNOR_TEST_DB_PORT:-}" ]; then
  VELUNOR_REPORT_PDF_DIR=$out VELUNOR_TEST_ONLY=DossierTest QT_QPA_PLATFORM=offscreen \
    "$build/tst_lookups" theDossierHoldsEveryContractAndWhatCameWithIt >/dev/null
fi
mkdir -p "$root/docs/reports"
for pdf in "$out"/relatorio_*.pdf "$out"/dossie_titular.pdf; do
  [ -e "$pdf" ] || continue
  name=$(basename "$pdf" .pdf)
  pdftoppm -png -r 60 -singlefile "$pdf" "$root/docs/reports/$name"
  echo "docs/reports/$name.png"
done
