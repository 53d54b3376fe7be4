#!/usr/bin/env bash
# Installs the Debian packages Velunor builds, runs and tests with, when any is missing, and the
# npm module that drives the browser test of the signing pages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(qt6-base-dev libqt6sql6-mysql libqrencode-dev libzxing-dev mariadb-server-core
  mariadb-client cmake ninja-build g++ pkg-config ccache xvfb xauth fonts-dejavu-core
  libmariadb-dev poppler-utils qt6-httpserver-dev qt6-websockets-dev clang-format chromium clang)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from elsewhere than Debian (its own npm included); only a missing one is added.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
browser="$root/tests/browser"
if [ ! -f "$browser/node_modules/playwright-core/package.json" ]; then
  echo "Installing playwright-core into tests/browser"
  npm install --prefix "$browser" --no-audit --no-fund --silent >/dev/null
fi
