#!/usr/bin/env bash
# Installs the Debian packages Velunor builds, runs and tests with, when any is missing.
set -euo pipefail
packages=(qt6-base-dev libqt6sql6-mysql libqrencode-dev libzxing-dev mariadb-server-core
  mariadb-client cmake ninja-build g++ pkg-config ccache xvfb xauth fonts-dejavu-core
  poppler-utils qt6-httpserver-dev qt6-websockets-dev clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
